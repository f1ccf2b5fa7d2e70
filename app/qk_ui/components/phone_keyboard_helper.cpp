/*
 * Closes the on-screen keyboard on a tap outside the fields and, on iOS, floats a done bar over
 * the child for number fields. A focus change decides whether the bar is wanted; layoutBar then
 * combines that with the keyboard height, places the bar and reports a changed bottom inset.
 * Resizes, input method signals on iOS and calls from the owner lead to layoutBar as well. On the
 * desktop nothing is connected and no bar is made.
 */
#include "qk_ui/components/phone_keyboard_helper.h"
#include "l10n/texts_at.h"

#include <QApplication>
#include <QInputMethod>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "l10n/app_localizations.h"
#include "qk_ui/components/qk_pressable.h"
#include "qk_ui/components/kit_styles.h"
#include "qk_ui/theme/qk_style_context.h"
#include "qk_ui/theme/qk_text.h"

namespace qk {

namespace {
constexpr const char* kOwnsDoneBar = "_qk_owns_done_bar";
constexpr int kDoneWidth = 88;

bool isEditable(const QWidget* w) {
  return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QTextEdit*>(w) ||
         qobject_cast<const QPlainTextEdit*>(w);
}
bool isReadOnly(const QWidget* w) {
  if (auto* l = qobject_cast<const QLineEdit*>(w)) return l->isReadOnly();
  if (auto* t = qobject_cast<const QTextEdit*>(w)) return t->isReadOnly();
  if (auto* t = qobject_cast<const QPlainTextEdit*>(w)) return t->isReadOnly();
  return true;
}

class DoneButton : public QkPressable {
 public:
  DoneButton(PhoneKeyboardHelper* owner, QWidget* parent, std::function<void()> onTap)
      : QkPressable(parent), _onTap(std::move(onTap)) {
    setObjectName(QStringLiteral("number-pad-done"));
    _label = textsAt(owner).numberPadDone();
    setAccessibleName(_label);
    // Focus has to stay in the field during the press: moving it here would make _wantsDoneBar
    // false, and the focus handler would hide the bar before the tap is done.
    setFocusPolicy(Qt::NoFocus);
  }

 protected:
  void onTap() override { _onTap(); }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    kit::ui(16, 600)
        .drawIn(p, rect(), _label, QkStyleContext::qk(this).color(QkColorRole::accentText));
  }

 private:
  std::function<void()> _onTap;
  QString _label;
};

class DoneBar : public QWidget {
 public:
  DoneBar(PhoneKeyboardHelper* owner, std::function<void()> onDone) : QWidget(owner) {
    setObjectName(QStringLiteral("number-pad-done-bar"));
    _button = new DoneButton(owner, this, std::move(onDone));
  }

 protected:
  void resizeEvent(QResizeEvent*) override {
    _button->setGeometry(width() - kDoneWidth, 0, kDoneWidth, PhoneKeyboardHelper::kDoneBarHeight);
  }
  void paintEvent(QPaintEvent*) override {
    const QkColorTokens& t = QkStyleContext::qk(this);
    QPainter p(this);
    p.fillRect(rect(), t.color(QkColorRole::surfaceRaised));
    p.fillRect(QRect(0, 0, width(), 1), t.color(QkColorRole::divider));
  }

 private:
  DoneButton* _button;
};
}  // namespace

QkKeyboardPlatform qkCurrentKeyboardPlatform() {
#if defined(Q_OS_IOS)
  return QkKeyboardPlatform::ios;
#elif defined(Q_OS_ANDROID)
  return QkKeyboardPlatform::android;
#else
  return QkKeyboardPlatform::desktop;
#endif
}

void OwnsDoneBar::mark(QWidget* widget) { widget->setProperty(kOwnsDoneBar, true); }

bool OwnsDoneBar::above(const QWidget* widget) {
  // The walk begins at the widget itself, so a marked field counts as well as one inside a marked
  // container.
  for (const QWidget* w = widget; w; w = w->parentWidget())
    if (w->property(kOwnsDoneBar).toBool()) return true;
  return false;
}

PhoneKeyboardHelper::PhoneKeyboardHelper(QWidget* child, QWidget* parent, QkKeyboardPlatform platform)
    : QWidget(parent), _child(child), _platform(platform) {
  setObjectName(QStringLiteral("phone-keyboard-helper"));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  if (child) col->addWidget(child);
  // The inset source stays empty here, which layoutBar and contentBottomInset read as a height of
  // zero.
  if (_platform == QkKeyboardPlatform::desktop) return;
  _keyboardInset = [] { return int(QGuiApplication::inputMethod()->keyboardRectangle().height()); };
  connect(qApp, &QApplication::focusChanged, this, [this] { _onFocusChange(); });
  if (_platform == QkKeyboardPlatform::ios) {
    connect(QGuiApplication::inputMethod(), &QInputMethod::keyboardRectangleChanged, this,
            [this] { layoutBar(); });
    // The bar is a child outside the layout, so it overlaps the content instead of taking room
    // from it; layoutBar sets its place.
    _bar = new DoneBar(this, [this] { _closeKeyboard(); });
    _bar->hide();
  }
}

QWidget* PhoneKeyboardHelper::_focusedEditable() {
  for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget())
    if (isEditable(w)) return w;
  return nullptr;
}

bool PhoneKeyboardHelper::_wantsDoneBar() const {
  QWidget* focused = QApplication::focusWidget();
  if (!focused || !isAncestorOf(focused)) return false;
  QWidget* edit = _focusedEditable();
  // The mark is looked up from the focused widget, which is the field or lies inside it, so marks
  // on either and on their parents are seen.
  if (!edit || isReadOnly(edit) || OwnsDoneBar::above(focused)) return false;
  const Qt::InputMethodHints h = edit->inputMethodHints();
  return h & (Qt::ImhDigitsOnly | Qt::ImhFormattedNumbersOnly | Qt::ImhDialableCharactersOnly);
}

void PhoneKeyboardHelper::setKeyboardInsetSource(std::function<int()> source) {
  _keyboardInset = std::move(source);
  layoutBar();
}

int PhoneKeyboardHelper::contentBottomInset() const {
  const int inset = _keyboardInset ? std::max(0, _keyboardInset()) : 0;
  return inset + (doneBarShown() ? kDoneBarHeight : 0);
}

void PhoneKeyboardHelper::_onFocusChange() {
  _wanted = _wantsDoneBar();
  // Also rechecks the keyboard, which may have come up since the last look.
  layoutBar();
}

void PhoneKeyboardHelper::_closeKeyboard() {
  if (QWidget* f = QApplication::focusWidget()) f->clearFocus();
}

void PhoneKeyboardHelper::_tapOutside() {
  // With focus on something other than a field, a tap leaves it there.
  if (_focusedEditable()) _closeKeyboard();
}

void PhoneKeyboardHelper::mousePressEvent(QMouseEvent* e) {
  // Only taps no control below took reach here.
  if (_platform != QkKeyboardPlatform::desktop) _tapOutside();
  QWidget::mousePressEvent(e);
}

void PhoneKeyboardHelper::resizeEvent(QResizeEvent*) { layoutBar(); }

void PhoneKeyboardHelper::layoutBar() {
  const int inset = _keyboardInset ? std::max(0, _keyboardInset()) : 0;
  if (_bar) {
    // The bar needs the keyboard up: it sits on the keyboard's top edge.
    _barShown = _wanted && inset > 0;
    _bar->setVisible(_barShown);
    if (_barShown) {
      // With a height of 800 and an inset of 300 the bar starts at y 456 and ends on the
      // keyboard's edge at 500; the content inset becomes 344.
      _bar->setGeometry(0, height() - inset - kDoneBarHeight, width(), kDoneBarHeight);
      _bar->raise();
    }
  }
  // Read after _barShown is settled, since the bar's height is part of the sum. The new value is
  // stored before the signal goes out, so a listener that causes another layout with the same
  // inset gets no second signal.
  const int content = contentBottomInset();
  if (content != _lastInset) {
    _lastInset = content;
    emit contentBottomInsetChanged(content);
  }
}

}  // namespace qk
