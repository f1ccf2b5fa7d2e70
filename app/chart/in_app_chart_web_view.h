#pragma once

#include <QColor>

#include <QObject>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <optional>

#include "qk_ui/components/qk_lifetime.h"

class QWebChannel;
class QWebEnginePage;
class QWebEngineProfile;
class QWebEngineView;
class QWebEngineUrlRequestInterceptor;
class QWidget;

namespace qk {

// The web channel object "qk": the page passes each report text to post().
class ChartReportChannel : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  // Strings go on as reports; anything else is ignored.
  Q_INVOKABLE void post(const QVariant& report);

 signals:
  void reported(const QString& text);
};

// The web view of one chart page. It shows only the chart page: other
// navigations and new windows are refused, the profile keeps nothing on
// disk, and requests outside the application's own resources are blocked.
class InAppChartWebView : public QObject {
  Q_OBJECT
 public:
  explicit InAppChartWebView(QObject* parent = nullptr);
  ~InAppChartWebView() override;

  static QUrl pageUrl();

  // The view component; null after dispose().
  QWebEngineView* widget() const { return _view; }
  QWebEnginePage* page() const { return _page; }
  ChartReportChannel* channelObject() const { return _channel; }

  // Evaluates a script expression in the page. `done` gets none on success
  // or the error text ("chart web view not created yet" after dispose).
  using Done = std::function<void(const std::optional<QString>& error)>;
  void evaluate(const QString& script, Done done);
  // The same for a script already wrapped: kScriptPrefix, the expression,
  // kScriptSuffix (large commands are written straight into one buffer).
  void evaluateWrapped(const QString& wrapped, Done done);
  // The wrapper turns a throw into a result, so a failed call is seen.
  static constexpr char kScriptPrefix[] = "(function(){try{";
  static constexpr char kScriptSuffix[] =
      ";return true;}catch(e){return String(e&&e.message||e)||'error';}})()";

  // Reloads the page (the page-loaded event follows).
  void reload();
  // The colour the view shows before and under the page's own drawing.
  void setBackground(const QColor& colour);

  // Closes both streams and drops the view.
  void dispose();

 signals:
  void pageLoaded();
  void reportReceived(const QString& text);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void watchForZoom(QObject* object);

  QWebEngineProfile* _profile = nullptr;
  QWebEngineUrlRequestInterceptor* _interceptor = nullptr;
  QPointer<QWebEnginePage> _page;
  QPointer<QWebEngineView> _view;
  ChartReportChannel* _channel = nullptr;
  QWebChannel* _webChannel = nullptr;
  bool _open = true;
  // Last: ends before the other members go.
  QkLifetime _life;
};

}  // namespace qk
