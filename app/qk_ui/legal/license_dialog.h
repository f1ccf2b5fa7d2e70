#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

#include "qk_ui/legal/license_registry.h"

class QPlainTextEdit;

namespace qk {

class QkIconButton;
class QkRoute;

// The licence page: the registered components on the left, the licence
// texts of the chosen one on the right, as plain text.
class QkLicensePage : public QWidget {
  Q_OBJECT
 public:
  QkLicensePage(const QString& title, const QString& closeLabel, QWidget* parent = nullptr);

  QStringList packages() const { return _packages; }
  int current() const { return _current; }
  void choose(int index);
  // The text shown for the chosen component.
  QString shownText() const;
  QPlainTextEdit* textView() const { return _text; }
  QRect packageRect(int index) const;
  // As a full page of its own: on the page background, closed by `onClose`,
  // its header `top` below the window's top (the window buttons' strip).
  void showAsFullPage(std::function<void()> onClose, int top = 0);
  int contentTop() const { return _top; }
  // The separator drawn between two licence texts of one component.
  static QString separator();

  QSize sizeHint() const override { return {720, 520}; }
  QSize minimumSizeHint() const override { return {420, 300}; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void leaveEvent(QEvent*) override;
  void keyPressEvent(QKeyEvent*) override;

 private:
  void applyTheme();
  QRect listRect() const;
  void layoutRows();

  QString _title;
  std::function<void()> _onClose;
  int _top = 0;
  QList<int> _rowTops;  // where each component's row starts, then the end
  QList<LicenseEntry> _entries;  // read when the page opens
  QStringList _packages;
  int _current = -1;
  int _hover = -1;
  QkIconButton* _close = nullptr;
  QPlainTextEdit* _text = nullptr;
};

// Opens the licence page as a dialog above the window of `context`.
QkRoute* showQkLicenses(QWidget* context, const QString& title, const QString& closeLabel);

}  // namespace qk
