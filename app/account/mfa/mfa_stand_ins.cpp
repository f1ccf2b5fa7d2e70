/*
 * Implements the small widgets a verification screen is assembled from: a page with one centred
 * column, a round mark, a heading, a status line, a hint and a six-digit code field. Sizes follow
 * a phone flag fixed at construction, while the painting code here looks up its colours at each
 * paint and so follows the theme. Status text reaches screen readers through announce(), and the
 * code field reports typing and Enter through the callbacks in its Spec.
 */
#include "account/mfa/mfa_stand_ins.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>
#include <cmath>

#include "qk_ui/components/app_tip.h"
#include "qk_ui/components/kit_styles.h"
#include "qk_ui/components/qk_field_parts.h"
#include "qk_ui/components/qk_spinner.h"
#include "qk_ui/components/qk_text_view.h"
#include "qk_ui/theme/qk_fonts.h"
#include "qk_ui/theme/qk_style_context.h"

namespace qk::mfa_stand_in {

namespace {

// Set the accessible name before calling this: the event tells a screen reader that the name has
// changed, so a call made earlier would offer the old text.
void announce(QWidget* w) {
  w->setProperty("qkLiveRegion", true);
  QAccessibleEvent e(w, QAccessible::NameChanged);
  QAccessible::updateAccessibility(&e);
}

// The leading glyph of a status line, one point larger than its text.
class StatusIcon : public QWidget {
 public:
  // The glyph is held by pointer, so its owner can change it and just repaint; the pointed-to
  // value must outlive this widget. The box leaves room around the glyph: size 15 gives 17 by 21
  // pixels, since 15 * 1.35 = 20.25 is rounded up.
  StatusIcon(QWidget* parent, const char32_t* glyph, double size) : QWidget(parent), _glyph(glyph), _size(size) {
    setFixedSize(int(std::ceil(size)) + 2, int(std::ceil(size * 1.35)));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    qkDrawIcon(p, QRectF(rect()), *_glyph, _size, QColor::fromRgba(QkStyleContext::qk(this).textSecondary));
  }

 private:
  const char32_t* _glyph;
  double _size;
};

}  // namespace

// Decided when compiled, so the widget is ignored and a narrow desktop window still does not count
// as a phone.
bool isPhone(const QWidget*) {
#if defined(Q_OS_IOS) || defined(Q_OS_ANDROID)
  return true;
#else
  return false;
#endif
}

// ---- frame -----------------------------------------------------------------------

Frame::Frame(double maxWidth, QWidget* parent) : QWidget(parent) {
  _outer = new QVBoxLayout(this);
  const int margin = isPhone(this) ? 16 : 32;
  _outer->setContentsMargins(margin, margin, margin, margin);
  _outer->setSpacing(0);
  auto* centre = new QHBoxLayout();
  centre->setContentsMargins(0, 0, 0, 0);
  auto* column = new QWidget(this);
  column->setObjectName(QStringLiteral("mfa-frame-column"));
  column->setMaximumWidth(int(maxWidth));
  column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  _body = new QVBoxLayout(column);
  _body->setContentsMargins(0, 0, 0, 0);
  _body->setSpacing(0);
  // The stretches 1, 100, 1 give the column nearly the whole width until it reaches its maximum;
  // the sides then share the rest. With 1020 pixels inside the margins and a maximum of 420, each
  // side gets about 300.
  centre->addStretch(1);
  centre->addWidget(column, 100);
  centre->addStretch(1);
  _outer->addStretch(1);
  _outer->addLayout(centre);
  _outer->addStretch(1);
  qkOnThemeChange(this, [this] { update(); });
}

// The frame takes ownership of the action. Index 0 puts it above the first stretch, so it stays at
// the top while the column is centred below it. Null just removes the current action.
void Frame::setTopAction(QWidget* action) {
  if (_top) delete _top;
  _top = action;
  if (action) _outer->insertWidget(0, action, 0, Qt::AlignLeft | Qt::AlignTop);
}

void Frame::clearBody() {
  while (QLayoutItem* item = _body->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      // Deletion waits for the event loop, so a body button may trigger the clearing from its own
      // click. Hiding first keeps the old widget from showing until then. Deleting the layout item
      // below does not delete the widget.
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
}

void Frame::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), QColor::fromRgba(QkStyleContext::qk(this).bg));
}

// ---- mark ------------------------------------------------------------------------

Mark::Mark(char32_t icon, bool phone, QWidget* parent) : QWidget(parent), _icon(icon), _phone(phone) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize Mark::sizeHint() const {
  const int side = _phone ? 72 : 64;
  return {side, side};
}

void Mark::paintEvent(QPaintEvent*) {
  const QkColorTokens& t = QkStyleContext::qk(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Moving in by half a pixel keeps the one-pixel outline, which is drawn centred on the path,
  // wholly inside the widget.
  const QRectF circle = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(QPen(QColor::fromRgba(t.divider), 1));
  p.setBrush(QColor::fromRgba(t.surfaceRaised));
  p.drawEllipse(circle);
  qkDrawIcon(p, QRectF(rect()), _icon, _phone ? 34 : 30, QColor::fromRgba(t.accentText));
}

// ---- heading ---------------------------------------------------------------------

Heading::Heading(const QString& title, const QString& body, bool phone, const std::optional<QString>& tip,
                 QWidget* parent)
    : QWidget(parent), _bodyText(body) {
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  _title = new QkTextView(title, kit::ui(phone ? 20 : 17, 700), QkColorRole::textPrimary, this);
  _title->setObjectName(QStringLiteral("mfa-heading-title"));
  _title->setMode(QkTextView::Mode::wrap);
  _title->setAlignment(Qt::AlignHCenter);
  col->addWidget(_title);
  col->addSpacing(8);
  const QkTextStyle bodyStyle = kit::ui(phone ? 15 : 13, 400, 1.4);
  // With a tip, the body text lives in withTip and _body is not assigned here. bodyText()
  // therefore answers from the stored string, which works for both forms.
  if (tip) {
    auto* withTip = new TextWithTip(body, title, *tip, this);
    withTip->setStyle(bodyStyle);
    withTip->textView()->setColorRole(QkColorRole::textSecondary);
    withTip->setTextAlign(Qt::AlignHCenter);
    col->addWidget(withTip, 0, Qt::AlignHCenter);
  } else {
    _body = new QkTextView(body, bodyStyle, QkColorRole::textSecondary, this);
    _body->setMode(QkTextView::Mode::wrap);
    _body->setAlignment(Qt::AlignHCenter);
    col->addWidget(_body);
  }
}

QString Heading::title() const { return _title->plainText(); }
QString Heading::bodyText() const { return _bodyText; }

// ---- status line -----------------------------------------------------------------

StatusLine::StatusLine(const QString& text, bool phone, char32_t icon, QWidget* parent)
    : QWidget(parent), _icon(icon) {
  build(text, phone);
}

StatusLine::StatusLine(const QString& text, bool phone, Spinner, QWidget* parent) : QWidget(parent), _icon(0) {
  // The spinner must exist before build(), which puts in an icon view only when there is none.
  _spinner = new QkSpinner(16, this);
  _spinner->setColorRole(QkColorRole::textSecondary);
  build(text, phone);
}

void StatusLine::build(const QString& text, bool phone) {
  const double size = phone ? 14 : 12.5;
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  row->addStretch(1);
  if (_spinner) {
    row->addWidget(_spinner, 0, Qt::AlignTop);
  } else {
    _iconView = new StatusIcon(this, &_icon, size + 1);
    row->addWidget(_iconView, 0, Qt::AlignTop);
  }
  _text = new QkTextView(text, kit::ui(size, 400, 1.35), QkColorRole::textSecondary, this);
  _text->setMode(QkTextView::Mode::wrap);
  row->addWidget(_text, 100);
  row->addStretch(1);
  setAccessibleName(text);
  announce(this);
}

QString StatusLine::text() const { return _text->plainText(); }

void StatusLine::setText(const QString& text) {
  // Setting the same text again is not announced, so a screen can refresh this line repeatedly
  // without a screen reader repeating it.
  if (text == _text->plainText()) return;
  _text->setText(text);
  setAccessibleName(text);
  announce(this);
}

void StatusLine::setIcon(char32_t icon) {
  _icon = icon;
  // The icon view reads _icon through its pointer, so a repaint is enough. A line built with a
  // spinner has no icon view.
  if (_iconView) _iconView->update();
}

// ---- hint ------------------------------------------------------------------------

Hint::Hint(const QString& text, bool phone, QWidget* parent) : QWidget(parent) {
  auto* col = new QVBoxLayout(this);
  // The gap above the text belongs to the hint, so hiding the hint removes the gap as well.
  col->setContentsMargins(0, 8, 0, 0);
  _text = new QkTextView(text, kit::ui(phone ? 13 : 11.5, 400, 1.35), QkColorRole::textSecondary, this);
  _text->setMode(QkTextView::Mode::wrap);
  _text->setAlignment(Qt::AlignHCenter);
  col->addWidget(_text);
}

QString Hint::text() const { return _text->plainText(); }

// ---- code field ------------------------------------------------------------------

CodeField::CodeField(Spec spec, QWidget* parent) : QWidget(parent), _spec(std::move(spec)) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  col->addWidget(new QkFieldLabel(_spec.label, nullptr, this));
  _box = new QkFieldBox(this);
  _box->setFixedHeight(_spec.phone ? 60 : 52);
  auto* row = new QHBoxLayout(_box);
  row->setContentsMargins(12, 0, 12, 0);
  _edit = new QkBareLineEdit(_box);
  if (!_spec.fieldKey.isEmpty()) _edit->setObjectName(_spec.fieldKey);
  const double size = _spec.phone ? 26 : 22;
  QkTextStyle style = kit::num(size, 600);
  // Spacing grows with the digits: 10.4 at size 26 on a phone, 8.8 at size 22 elsewhere.
  style.letterSpacing = 0.4 * size;
  _edit->setTextStyle(style);
  qkBareInput(_edit, _spec.placeholder, style);
  _edit->setAlignment(Qt::AlignCenter);
  _edit->setMaxLength(6);
  // The pattern also accepts an empty or partial code, because it has to pass while the user is
  // still typing. Enter can therefore call onSubmitted with fewer than six digits, and the
  // receiver must check the length itself.
  _edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,6}")), _edit));
  _edit->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
  _edit->setProperty("autofillHints", QStringList{QStringLiteral("oneTimeCode")});
  _edit->setAccessibleName(_spec.label);
  row->addWidget(_edit, 1);
  _box->setFocusSource(_edit);
  col->addWidget(_box);
  _message = new QkFieldMessage(QString(), QkSeverity::neutral, this);
  col->addSpacing(6);
  col->addWidget(_message);
  // textEdited fires for user edits but not for setText(), so a screen can fill or clear the field
  // without its own onChanged being called back.
  connect(_edit, &QLineEdit::textEdited, this, [this](const QString& t) {
    if (_spec.onChanged) _spec.onChanged(t);
  });
  connect(_edit, &QLineEdit::returnPressed, this, [this] {
    if (_spec.onSubmitted) _spec.onSubmitted();
  });
  // These two come last because they use _message, _box and _edit, which must all exist by then.
  setError(_spec.error);
  setEnabledState(_spec.enabled);
}

QString CodeField::text() const { return _edit->text(); }
void CodeField::setText(const QString& text) { _edit->setText(text); }

void CodeField::setError(const std::optional<QString>& error) {
  _spec.error = error;
  _message->setMessage(error.value_or(QString()), QkSeverity::neutral);
  // An empty optional hides the message, whereas an empty string inside the optional still counts
  // as an error and keeps the line visible.
  _message->setVisible(error.has_value());
  _box->setHasMessage(error.has_value());
}

void CodeField::setEnabledState(bool enabled) {
  _spec.enabled = enabled;
  // Read-only instead of disabled lets the field keep the keyboard focus while input is blocked,
  // so typing can go on once it is enabled again.
  _edit->setReadOnly(!enabled);
}

}  // namespace qk::mfa_stand_in
