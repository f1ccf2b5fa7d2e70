/*
 * Builds the pieces of the code entry screens: a page frame, a code field, headings, status and
 * hint lines, a painted box and small layout helpers. MfaFrame::build() stacks the optional top
 * action, the brand header and then the content, which a callback can supply. Sizes depend on an
 * isPhone flag passed in by the caller; the frame takes its own from mfaIsPhone(). MfaCodeField
 * reports back through the callbacks in its spec. The text setters work on the existing widgets,
 * so new texts need no rebuild.
 */
#include "account/screens/mfa_parts.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "brand/brand_pack.h"
#include "qk_ui/components/app_tip.h"
#include "qk_ui/components/kit_styles.h"
#include "qk_ui/components/qk_field_parts.h"
#include "qk_ui/components/qk_text_view.h"
#include "qk_ui/theme/qk_style_context.h"

namespace qk {

namespace {

QkTextStyle ui(double size, int weight) { return kit::ui(size, weight, 1.35); }

}  // namespace

// Decided at compile time by the platform; the widget is ignored, so a tablet counts as a phone
// too.
bool mfaIsPhone(const QWidget*) {
#if defined(Q_OS_IOS) || defined(Q_OS_ANDROID)
  return true;
#else
  return false;
#endif
}

// On desktop this and mfaExitButtonSize() give the same {40, 14}; on a phone the first value is 50
// here and 44 there.
MfaButtonSize mfaButtonSize(bool isPhone) { return isPhone ? MfaButtonSize{50, 16} : MfaButtonSize{40, 14}; }
MfaButtonSize mfaExitButtonSize(bool isPhone) { return isPhone ? MfaButtonSize{44, 16} : MfaButtonSize{40, 14}; }

MfaFrame::MfaFrame(int maxWidth, bool showBrand, const BrandPack* brand, QWidget* parent)
    : GateScreen(parent), _showBrand(showBrand), _brand(brand) {
  setColumn(maxWidth, 32);
}

MfaFrame::MfaFrame(int maxWidth, bool showBrand, const BrandPack* brand, Content content, QWidget* topAction,
                   QWidget* parent)
    : MfaFrame(maxWidth, showBrand, brand, parent) {
  _content = std::move(content);
  _topAction = topAction;
  // The frame becomes the parent and hides the widget until topAction() shows it during build(),
  // so it does not appear before it has a place in the column.
  if (topAction) {
    topAction->setParent(this);
    topAction->hide();
  }
}

void MfaFrame::buildContent(QVBoxLayout* column, bool isPhone) {
  if (_content) _content(column, isPhone);
}

QWidget* MfaFrame::topAction(bool) {
  if (_topAction) _topAction->show();
  return _topAction;
}

void MfaFrame::build(QVBoxLayout* column) {
  const bool phone = mfaIsPhone(this);
  if (QWidget* action = topAction(phone)) {
    column->addWidget(action, 0, Qt::AlignLeft);
    column->addSpacing(12);
  }
  if (_showBrand && _brand) {
    column->addWidget(new GateBrandHeader(*_brand, this));
    column->addSpacing(24);
  }
  buildContent(column, phone);
}

MfaCodeField::MfaCodeField(MfaCodeFieldSpec spec, QWidget* parent) : QWidget(parent), _spec(std::move(spec)) {
  const bool digits = _spec.kind == MfaCodeKind::digits;
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(6);
  auto* label = new QkFieldLabel(_spec.label, nullptr, this);
  _label = label;
  l->addWidget(label);

  _box = new QkFieldBox(this);
  _box->setFixedHeight(_spec.isPhone ? 60 : 52);
  auto* bl = new QHBoxLayout(_box);
  bl->setContentsMargins(12, 0, 12, 0);
  _edit = new QkBareLineEdit(_box);
  _edit->setObjectName(_spec.fieldKey);
  const double size = _spec.isPhone ? 26 : 22;
  QkNumOptions numOptions;
  numOptions.weight = 600;
  QkTextStyle style = QkText::num(size, numOptions);
  // Spacing grows with the font: 26 * 0.4 = 10.4 for digits on a phone, 22 * 0.12 = 2.64 for the
  // longer codes on desktop. It is written both to the style and to the font inside it.
  style.letterSpacing = size * (digits ? 0.4 : 0.12);
  style.font.setLetterSpacing(QFont::AbsoluteSpacing, style.letterSpacing);
  _edit->setTextStyle(style);
  _edit->setAlignment(Qt::AlignCenter);
  _edit->setMaxLength(digits ? 6 : 14);
  // The lower bound of 0 makes partial and empty text acceptable. QLineEdit holds back
  // returnPressed only for text the validator does not accept, so Enter reports a code of three
  // digits too, and onSubmitted has to expect short input.
  const QRegularExpression accepted(digits ? QStringLiteral("[0-9]{0,6}") : QStringLiteral("[A-Za-z0-9 \\-]{0,14}"));
  _edit->setValidator(new QRegularExpressionValidator(accepted, _edit));
  _edit->setInputMethodHints(digits ? (Qt::ImhDigitsOnly | Qt::ImhNoPredictiveText)
                                    : (Qt::ImhUppercaseOnly | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase));
  _edit->setReadOnly(!_spec.enabled);
  bl->addWidget(_edit);
  _box->setFocusSource(_edit);
  l->addWidget(_box);
  _message = new QkFieldMessage(QString(), QkSeverity::neutral, this);
  l->addWidget(_message);
  setError(_spec.error);
  syncHint();
  _edit->installEventFilter(this);

  // textEdited fires for the user's edits, not for setText() or clear(), so filling the field from
  // code calls neither callback. For digits, onComplete follows onChanged when the sixth digit
  // arrives, and comes again if one is deleted and retyped.
  connect(_edit, &QLineEdit::textEdited, this, [this](const QString& text) {
    if (_spec.onChanged) _spec.onChanged(text);
    if (_spec.kind == MfaCodeKind::digits && text.size() == 6 && _spec.onComplete) _spec.onComplete(text);
  });
  connect(_edit, &QLineEdit::returnPressed, this, [this] {
    if (_spec.onSubmitted) _spec.onSubmitted(_edit->text());
  });
}

QString MfaCodeField::text() const { return _edit->text(); }

void MfaCodeField::setText(const QString& text) { _edit->setText(text); }

void MfaCodeField::clear() { _edit->clear(); }

// No value and an empty string both hide the message line.
void MfaCodeField::setError(const std::optional<QString>& error) {
  _spec.error = error;
  const bool shown = error && !error->isEmpty();
  _message->setMessage(shown ? *error : QString(), QkSeverity::neutral);
  _message->setVisible(shown);
  _box->setHasMessage(shown);
  // The message changes the field's height: the layouts above measure again.
  _message->updateGeometry();
  for (QWidget* w = this; w; w = w->parentWidget()) {
    if (w->layout()) w->layout()->invalidate();
  }
}

void MfaCodeField::setEnabledState(bool enabled) {
  _spec.enabled = enabled;
  _edit->setReadOnly(!enabled);
}

// The placeholder is hidden while the field has the focus. The size repeats the constructor's 26
// or 22 so that placeholder and typed text match; change them together.
void MfaCodeField::syncHint() {
  const double size = _spec.isPhone ? 26 : 22;
  QkNumOptions o;
  o.weight = 600;
  o.color = QkStyleContext::qk(this).textDisabled;
  _edit->setHint(_edit->hasFocus() ? QString() : _spec.placeholder, QkText::num(size, o));
}

bool MfaCodeField::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _edit && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
    syncHint();
    _box->update();
  }
  return QWidget::eventFilter(watched, event);
}

void MfaCodeField::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // Focus is taken on the first show only, so a later show leaves it where it is.
  if (_spec.autofocus && !_focusedOnce) {
    _focusedOnce = true;
    _edit->setFocus(Qt::OtherFocusReason);
  }
}

MfaHeading::MfaHeading(const QString& title, const QString& body, bool isPhone, const std::optional<QString>& tip,
                       QWidget* parent)
    : QWidget(parent) {
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(8);
  auto* t = new QkTextView(title, ui(isPhone ? 20 : 17, 700), QkColorRole::textPrimary, this);
  _title = t;
  t->setObjectName(QStringLiteral("mfa-heading-title"));
  t->setAlignment(Qt::AlignHCenter);
  l->addWidget(t);
  if (tip) {
    auto* withTip = new TextWithTip(body, title, *tip, this);
    _withTip = withTip;
    _body = withTip->textView();
    withTip->setStyle(ui(isPhone ? 15 : 13, 400));
    withTip->setTextAlign(Qt::AlignHCenter);
    withTip->textView()->setColorRole(QkColorRole::textSecondary);
    withTip->textView()->setObjectName(QStringLiteral("mfa-heading-body"));
    l->addWidget(withTip, 0, Qt::AlignHCenter);
  } else {
    auto* b = new QkTextView(body, ui(isPhone ? 15 : 13, 400), QkColorRole::textSecondary, this);
    b->setObjectName(QStringLiteral("mfa-heading-body"));
    b->setAlignment(Qt::AlignHCenter);
    _body = b;
    l->addWidget(b);
  }
}

void MfaHeading::setTexts(const QString& title, const QString& body, const std::optional<QString>& tip) {
  _title->setText(title);
  _body->setText(body);
  // Whether there is a tip is fixed at construction: one given to a heading built without it is
  // ignored, and passing none leaves the old tip in place.
  if (_withTip && tip) _withTip->tip()->setTexts(title, *tip);
}

MfaMark::MfaMark(char32_t glyph, bool isPhone, QWidget* parent)
    : GateMark(glyph, QkColorRole::accentText, isPhone ? 72 : 64, isPhone ? 34 : 30, parent) {}

MfaStatusLine::MfaStatusLine(const QString& text, bool isPhone, Leading leading, char32_t glyph, QWidget* parent)
    : GateStatusLine(isPhone ? 14 : 12.5, parent) {
  set(text, leading, glyph);
}

void MfaStatusLine::setText(const QString& text) {
  if (text == this->text()) return;
  set(text, leading(), glyph(), iconRole(), textRole());
}

void MfaStatusLine::setGlyph(char32_t glyph) { set(text(), leading(), glyph, iconRole(), textRole()); }

MfaHint::MfaHint(const QString& text, bool isPhone, QWidget* parent) : QWidget(parent), _text(text) {
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(0, 8, 0, 0);
  auto* v = new QkTextView(text, ui(isPhone ? 13 : 11.5, 400), QkColorRole::textSecondary, this);
  v->setObjectName(QStringLiteral("mfa-hint-text"));
  v->setAlignment(Qt::AlignHCenter);
  _view = v;
  l->addWidget(v);
}

void MfaCodeField::setLabel(const QString& label) {
  _spec.label = label;
  _label->text()->setText(label);
}

void MfaHint::setText(const QString& text) {
  _text = text;
  _view->setText(text);
}

// paintEvent() reads the theme's colours at paint time, so a theme change needs just a repaint.
MfaBox::MfaBox(QWidget* parent) : QWidget(parent) { qkOnThemeChange(this, [this] { update(); }); }

void MfaBox::paintEvent(QPaintEvent*) {
  const QkColorTokens& t = QkStyleContext::qk(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor::fromRgba(t.divider), 1));
  p.setBrush(QColor::fromRgba(t.surfaceRaised));
  // Half a pixel inwards on each side keeps the 1 pixel pen inside the widget: at width 100 the
  // outline's centre runs from 0.5 to 99.5, and its edges are not cut off.
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

// The gap belongs to the block, so hiding the block removes it too, while hiding w alone leaves
// it.
QWidget* mfaGapped(QWidget* parent, QWidget* w, int gap, Qt::Alignment align) {
  auto* block = new QWidget(parent);
  auto* l = new QVBoxLayout(block);
  l->setContentsMargins(0, gap, 0, 0);
  l->setSpacing(0);
  w->setParent(block);
  l->addWidget(w, 0, align);
  return block;
}

// The label is used again as the first value of the tip. No length or character rule is set here,
// unlike in MfaCodeField.
QkTextInputSpec mfaCodeInputSpec(const QString& label, const QString& tip, const QString& fieldKey) {
  QkTextInputSpec code;
  code.label = label;
  code.hint = QStringLiteral("000000");
  code.autofillHints = {QStringLiteral("oneTimeCode")};
  code.tip = AppTipSpec{label, tip};
  code.textInputAction = QkInputAction::done;
  code.fieldKey = fieldKey;
  return code;
}

}  // namespace qk
