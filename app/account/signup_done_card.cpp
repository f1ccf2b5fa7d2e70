/*
 * Builds the card's widgets once and afterwards changes them in place. What is shown follows from
 * a few values: syncCopy() reads _copied, syncPhase() reads _phase and fitLogin() reads the width
 * left for the login, and a change of language runs all of them again. Pressing the login button
 * only emits a signal; the owner answers through setPhase(), which changes the button and the
 * failure message.
 */
#include "account/signup_done_card.h"

#include "l10n/texts_at.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

#include "qk_ui/components/app_tip.h"
#include "qk_ui/components/qk_button.h"
#include "qk_ui/components/qk_field_parts.h"
#include "qk_ui/components/qk_text_view.h"
#include "qk_ui/theme/qk_fonts.h"
#include "qk_ui/theme/qk_style_context.h"
#include "qk_ui/theme/qk_text.h"

namespace qk {

namespace {

constexpr char32_t kCopy = 0xF252;
constexpr double kLoginSize = 28;

// The rounded box with a strong border around the login.
class LoginBox : public QWidget {
 public:
  explicit LoginBox(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("signup-login-card")); }

 protected:
  void paintEvent(QPaintEvent*) override {
    const QkColorTokens& t = QkStyleContext::qk(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor::fromRgba(t.borderStrong), 1));
    p.setBrush(QColor::fromRgba(t.surfaceRaised));
    // Moved in by half a pixel so that the one-pixel border falls on whole pixels and is not cut
    // at the widget's edge.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
  }
};

// A mark drawn from the icon font.
class IconMark : public QWidget {
 public:
  IconMark(char32_t glyph, double size, QkColorRole role, QWidget* parent)
      : QWidget(parent), _glyph(glyph), _size(size), _role(role) {
    // Rounded up so that a fractional glyph size is not clipped by the widget.
    setFixedSize(int(std::ceil(size)), int(std::ceil(size)));
  }
  void setSize(double size) {
    _size = size;
    setFixedSize(int(std::ceil(size)), int(std::ceil(size)));
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    qkDrawIcon(p, QRectF(rect()), _glyph, _size, QkStyleContext::qk(this).color(_role));
  }

 private:
  char32_t _glyph;
  double _size;
  QkColorRole _role;
};

}  // namespace

// _copied starts from the spec, so a card made again on the same screen still reads as copied.
SignupDoneCard::SignupDoneCard(const AppLocalizations& l10n, const SignupDoneCardSpec& spec, QWidget* parent)
    : QWidget(parent), _spec(spec), _copied(spec.loginCopied) {
  setObjectName(QStringLiteral("signup-done"));
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);

  // Title row.
  auto* titleRow = new QHBoxLayout();
  titleRow->setSpacing(10);
  const double titleSize = spec.wide ? 20 : 22;
  // The mark is two pixels larger than the title text, 22 beside a 20 pixel title; setSizes()
  // keeps the same relation.
  auto* mark = new IconMark(QkGlyph::checkCircle2, titleSize + 2, QkColorRole::buy, this);
  _mark = mark;
  titleRow->addWidget(mark);
  QkUiOptions bold;
  bold.weight = 700;
  auto* title = new QkTextView(l10n.signupDoneTitle(), QkText::ui(titleSize, bold), QkColorRole::textPrimary, this);
  _title = title;
  title->setObjectName(QStringLiteral("signup-done-title"));
  titleRow->addWidget(title, 1);
  col->addLayout(titleRow);
  col->addSpacing(16);

  // The login card.
  auto* box = new LoginBox(this);
  auto* boxCol = new QVBoxLayout(box);
  boxCol->setContentsMargins(16, 14, 16, 14);
  boxCol->setSpacing(6);
  auto* loginLabel = new QkTextView(l10n.signupDoneLoginLabel(), QkText::ui(13), QkColorRole::textSecondary, box);
  boxCol->addWidget(loginLabel);
  _login = new QLabel(spec.login, box);
  _login->setObjectName(QStringLiteral("signup-login"));
  // Without this QLabel guesses the format and could read a login as rich text.
  _login->setTextFormat(Qt::PlainText);
  _login->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  // The width of the text is ignored by the layout, so a long login does not widen the card. The
  // label takes what the row leaves it and fitLogin() shrinks the font to that.
  _login->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  _login->setAccessibleName(l10n.signupDoneLoginLabel());
  // The copy button beside it grows when it reads "Login copied": the login
  // is fitted again to whatever width it is left.
  _login->installEventFilter(this);
  // Made without a label; syncCopy() gives it the text and icon that match _copied.
  _copy = new QkButton(QString(), QkButtonVariant::outlined, box);
  _copy->setObjectName(QStringLiteral("signup-copy"));
  _copy->setOnPressed([this] { copyLogin(); });
  // The direction is chosen once: it depends on the text scale, which setSizes() leaves alone.
  auto* numberRow = new QBoxLayout(copyUnderNumber() ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
  numberRow->setSpacing(copyUnderNumber() ? 10 : 12);
  numberRow->addWidget(_login, 1);
  numberRow->addWidget(_copy, 0, copyUnderNumber() ? Qt::AlignLeft : Qt::AlignVCenter);
  boxCol->addLayout(numberRow);
  col->addWidget(box);
  col->addSpacing(12);

  // The note and its help tip.
  auto* note = new TextWithTip(l10n.signupDoneNote(), l10n.signupDoneTipLabel(), l10n.signupDoneTipMessage(), this);
  note->setStyle(QkText::ui(13));
  note->setTextKey(QStringLiteral("signup-done-note"));
  col->addWidget(note);
  col->addSpacing(20);

  _logIn = new QkButton(l10n.signupDoneLogIn(), QkButtonVariant::primary, this);
  _logIn->setObjectName(QStringLiteral("signup-login-now"));
  _logIn->setExpand(true);
  _logIn->setHeight(spec.buttonHeight);
  _logIn->setTextSize(spec.buttonTextSize);
  col->addWidget(_logIn);

  _failure = new QkFieldMessage(l10n.signupDoneLogInFailed(), QkSeverity::neutral, this);
  _failure->setObjectName(QStringLiteral("signup-login-failed"));
  col->addSpacing(8);
  col->addWidget(_failure);

  // fitLogin() also sets the label's palette, so a new theme has to run it even though the width
  // is the same.
  qkOnThemeChange(this, [this] { fitLogin(); });
  qkBindTexts(this, [this, title, loginLabel, note](const AppLocalizations& l) {
    title->setText(l.signupDoneTitle());
    loginLabel->setText(l.signupDoneLoginLabel());
    _login->setAccessibleName(l.signupDoneLoginLabel());
    note->textView()->setText(l.signupDoneNote());
    note->tip()->setTexts(l.signupDoneTipLabel(), l.signupDoneTipMessage());
    _failure->setMessage(l.signupDoneLogInFailed(), QkSeverity::neutral);
    syncCopy();
    syncPhase();
    fitLogin();
  });
}

void SignupDoneCard::setSizes(bool wide, double buttonHeight, double buttonTextSize) {
  // The screen passes 44 or 50 and 14 or 16, which a double holds exactly, so plain comparison
  // finds an unchanged layout.
  if (wide == _spec.wide && buttonHeight == _spec.buttonHeight && buttonTextSize == _spec.buttonTextSize) return;
  _spec.wide = wide;
  _spec.buttonHeight = buttonHeight;
  _spec.buttonTextSize = buttonTextSize;
  const double titleSize = wide ? 20 : 22;
  // _mark is kept as a plain QWidget because IconMark is local to this source; the cast holds
  // since the constructor stores nothing else there.
  static_cast<IconMark*>(_mark)->setSize(titleSize + 2);
  QkUiOptions bold;
  bold.weight = 700;
  _title->setBaseStyle(QkText::ui(titleSize, bold));
  _logIn->setHeight(buttonHeight);
  _logIn->setTextSize(buttonTextSize);
}

// The button moves under the number once 14 pixel text would grow past 18.2: a scale of 1.25 gives
// 17.5 and stays beside it, 1.5 gives 21 and goes under.
bool SignupDoneCard::copyUnderNumber() const { return 14 * _spec.textScale > 18.2; }

void SignupDoneCard::setPhase(SignupLoginPhase phase) {
  if (phase == _phase) return;
  _phase = phase;
  syncPhase();
}

void SignupDoneCard::copyLogin() {
  // Each press copies again, but the label changes and the signal goes out only the first time.
  QGuiApplication::clipboard()->setText(_spec.login);
  if (_copied) return;
  _copied = true;
  syncCopy();
  emit loginCopiedChanged();
}

void SignupDoneCard::syncCopy() {
  _copy->setLabel(_copied ? textsAt(this).signupDoneCopied() : textsAt(this).signupDoneCopy());
  _copy->setIcon(_copied ? QkGlyph::check : kCopy);
}

void SignupDoneCard::syncPhase() {
  // Label, busy mark, press handler and failure message are all derived from _phase here, so the
  // text binding can call this in any phase.
  const bool busy = _phase == SignupLoginPhase::loggingIn;
  _logIn->setLabel(busy ? textsAt(this).signupDoneLoggingIn() : textsAt(this).signupDoneLogIn());
  _logIn->setBusy(busy);
  if (_phase == SignupLoginPhase::idle) {
    _logIn->setOnPressed([this] { emit logInNowPressed(); });
  } else {
    // Pressed once: no second attempt from this card.
    _logIn->setOnPressed({});
  }
  _failure->setVisible(_phase == SignupLoginPhase::failed);
}

bool SignupDoneCard::eventFilter(QObject* watched, QEvent* event) {
  // The event is only observed and still goes on to the base class. fitLogin() sets a height that
  // depends on the text scale alone, so a resize it causes itself settles on the next pass.
  if (watched == _login && event->type() == QEvent::Resize) fitLogin();
  return QWidget::eventFilter(watched, event);
}

void SignupDoneCard::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  fitLogin();
}

void SignupDoneCard::fitLogin() {
  // One line in the numbers font, shrunk until it fits the width.
  QkNumOptions o;
  o.weight = 600;
  QkTextStyle style = QkText::num(kLoginSize * _spec.textScale, o);
  // The label can have no width before the first layout; at least 1 keeps the ratio below above
  // zero.
  const double available = std::max(1, _login->width());
  const double natural = style.width(_spec.login);
  // At scale 1, a login 200 pixels wide in a space of 100 gives 28 * 100 / 200 * 0.97 = 13.58,
  // floored to 13. The size does not go below 8.
  if (natural > available && natural > 0) {
    // A little under the exact ratio: font sizes round to whole pixels.
    style = QkText::num(std::max(8.0, std::floor(kLoginSize * _spec.textScale * available / natural * 0.97)), o);
  }
  _login->setFont(style.font);
  // The height comes from the full size, not the shrunk one: 28 * 1.3 = 36.4, so 37 at scale 1.
  // The card therefore keeps its height when the number shrinks.
  _login->setFixedHeight(int(std::ceil(kLoginSize * _spec.textScale * 1.3)));
  QPalette pal = _login->palette();
  const QkColorTokens& t = QkStyleContext::qk(this);
  pal.setColor(QPalette::WindowText, QColor::fromRgba(t.textPrimary));
  pal.setColor(QPalette::Highlight, QColor::fromRgba(t.selectedRow()));
  pal.setColor(QPalette::HighlightedText, QColor::fromRgba(t.textPrimary));
  _login->setPalette(pal);
}

}  // namespace qk
