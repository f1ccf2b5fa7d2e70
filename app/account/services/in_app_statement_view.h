#pragma once

// The locked-down view of one statement: no script, no network, no files,
// no navigation away from the document, no new windows, no permissions and
// no context menu. The document is rewritten for the theme before display.

#include <QPointer>
#include <QString>
#include <QUrl>
#include <optional>
#include <QWebEngineView>
#include <QWidget>

#include "account/services/statement_html.h"

class QWebEngineProfile;
class QWebEngineSettings;
class QWebEngineView;

namespace qk {

// Switches script, plugins and local access to remote and file URLs off.
void statementViewSettings(QWebEngineSettings* settings);

class InAppStatementView : public QWidget {
  Q_OBJECT
 public:
  InAppStatementView(const QString& html, bool dark, QWidget* parent = nullptr);
  ~InAppStatementView() override;

  // A new document or theme rebuilds the web view; both unchanged do nothing.
  void update(const QString& html, bool dark);
  QWebEngineView* webView() const { return _view; }
  const QString& page() const { return _page; }
  StatementNavigationGuard& guard() { return _guard; }
  int loads() const { return _loads; }
  // Whether the document is served under its own address (above 2 MB).
  bool servedByAddress() const { return _served.has_value(); }

 signals:
  void loaded(bool ok);

 private:
  void _rebuild();
  void _load();

  QString _html;
  bool _dark;
  QString _page;
  StatementNavigationGuard _guard;
  QWebEngineProfile* _profile = nullptr;
  QPointer<QWebEngineView> _view;
  int _loads = 0;
  std::optional<QUrl> _served;  // the address of a document above what setHtml takes
};

}  // namespace qk
