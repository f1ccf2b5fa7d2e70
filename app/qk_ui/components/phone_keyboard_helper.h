#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

namespace qk {

class QkPressable;

// The platforms the keyboard helper tells apart.
enum class QkKeyboardPlatform { desktop, android, ios };
QkKeyboardPlatform qkCurrentKeyboardPlatform();

// Marks a widget that draws its own done bar: below it the helper shows none.
class OwnsDoneBar {
 public:
  static void mark(QWidget* widget);
  static bool above(const QWidget* widget);
};

// Wraps the whole screen tree. On phones a tap outside the fields closes the
// on-screen keyboard and, on iOS, a "Done" bar sits above the number pad;
// on the desktop the child is shown unchanged.
class PhoneKeyboardHelper : public QWidget {
  Q_OBJECT
 public:
  explicit PhoneKeyboardHelper(QWidget* child, QWidget* parent = nullptr,
                               QkKeyboardPlatform platform = qkCurrentKeyboardPlatform());

  QWidget* child() const { return _child; }
  bool doneBarWanted() const { return _wanted; }
  // The done bar, shown while wanted and the keyboard is up (iOS only).
  QWidget* doneBar() const { return _bar; }
  bool doneBarShown() const { return _bar && _barShown; }
  // The bottom keyboard inset the content should keep clear of: the
  // keyboard's height, plus the bar's while the bar shows.
  int contentBottomInset() const;

  // Where the on-screen keyboard's height comes from (the input method by
  // default); call keyboardInsetChanged() when it changes.
  void setKeyboardInsetSource(std::function<int()> source);
  void keyboardInsetChanged() { layoutBar(); }

  static constexpr int kDoneBarHeight = 44;

 signals:
  void contentBottomInsetChanged(int inset);

 protected:
  void resizeEvent(QResizeEvent*) override;
  void mousePressEvent(QMouseEvent*) override;

 private:
  static QWidget* _focusedEditable();
  bool _wantsDoneBar() const;
  void _onFocusChange();
  void _closeKeyboard();
  void _tapOutside();
  void layoutBar();

  QPointer<QWidget> _child;
  QkKeyboardPlatform _platform;
  bool _wanted = false;
  bool _barShown = false;
  int _lastInset = 0;
  std::function<int()> _keyboardInset;
  QWidget* _bar = nullptr;
};

}  // namespace qk
