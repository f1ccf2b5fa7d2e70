/*
 * Provides the parts a text field is put together from: a frameless line edit that paints its own
 * hint and cursor, a rounded box with a focus glow, a label and a severity message. The box learns
 * of focus through an event filter on the widget given to setFocusSource, and the same filter
 * handles geometry, visibility and parent changes to keep the glow in place. Most colours are
 * looked up while painting; the line edit's palette is stored, so syncColors has to refresh it
 * when the theme changes.
 */
#include "qk_ui/components/qk_field_parts.h"

#include "qk_ui/l10n/live_texts.h"

#include <QAccessible>
#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QProxyStyle>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "qk_ui/components/qk_text_view.h"
#include "qk_ui/components/kit_styles.h"
#include "qk_ui/theme/qk_fonts.h"
#include "qk_ui/theme/qk_style_context.h"

namespace qk {

namespace {

constexpr uint kBullet = 0x2022;
constexpr double kRadius = 10;
constexpr double kGlowSpread = 3;

// Draws the password character as "•" and leaves the cursor to the edit.
class BareEditStyle : public QProxyStyle {
 public:
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* ret) const override {
    if (hint == SH_LineEdit_PasswordCharacter) return int(kBullet);
    return QProxyStyle::styleHint(hint, option, widget, ret);
  }
  int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
    // A zero width suppresses the cursor QLineEdit would draw, leaving only the bar painted in
    // QkBareLineEdit::paintEvent.
    if (metric == PM_TextCursorWidth) return 0;
    return QProxyStyle::pixelMetric(metric, option, widget);
  }
};

// One instance serves all the edits. QWidget::setStyle takes no ownership, so the style is
// parented to the application object, which must exist before the first call.
QStyle* bareEditStyle() {
  static BareEditStyle* style = [] {
    auto* s = new BareEditStyle;
    s->setParent(qApp);
    return s;
  }();
  return style;
}

}  // namespace

QRgb qkSeverityColor(const QWidget* place, QkSeverity severity) {
  const QkColorTokens& t = QkStyleContext::qk(place);
  switch (severity) {
    case QkSeverity::danger: return t.sell;
    case QkSeverity::warning: return t.warning;
    case QkSeverity::neutral: return t.textPrimary;
  }
  // Reached only for a value outside the enum, which then gets the neutral colour.
  return t.textPrimary;
}

// ---- line edit -----------------------------------------------------------------

namespace {
// The hint is the field's description only while the field is empty.
void syncHintDescription(QkBareLineEdit* edit) {
  const QString d = edit->text().isEmpty() ? edit->hint() : QString();
  // The comparison avoids setting the same description again at each keystroke.
  if (d != edit->accessibleDescription()) edit->setAccessibleDescription(d);
}
}  // namespace

QkBareLineEdit::QkBareLineEdit(QWidget* parent)
    : QLineEdit(parent), _hintStyle(QkText::ui(15)), _style(QkText::ui(15)) {
  QkFonts::ensureRegistered();
  setObjectName(QStringLiteral("qk-bare-input"));
  setStyle(bareEditStyle());
  setFrame(false);
  setTextMargins(0, 0, 0, 0);
  setContentsMargins(0, 0, 0, 0);
  setAttribute(Qt::WA_MacShowFocusRect, false);
  setAutoFillBackground(false);
  setFont(_style.font);
  // The hint is what the field reads only while it shows the hint.
  connect(this, &QLineEdit::textChanged, this, [this] { syncHintDescription(this); });
  _blink = new QTimer(this);
  const int flash = QApplication::cursorFlashTime();
  // The flash time covers a full on and off cycle, so each phase lasts half of it: 1000 gives 500.
  // A zero or negative time falls back to 530.
  _blink->setInterval(flash > 0 ? flash / 2 : 530);
  connect(_blink, &QTimer::timeout, this, [this] {
    _cursorOn = !_cursorOn;
    update();
  });
  connect(this, &QLineEdit::cursorPositionChanged, this, &QkBareLineEdit::restartBlink);
  // Deleting forward changes the text without moving the cursor, so the position signal alone
  // would miss it.
  connect(this, &QLineEdit::textChanged, this, &QkBareLineEdit::restartBlink);
  qkOnThemeChange(this, [this] { syncColors(); });
  syncColors();
}

void QkBareLineEdit::syncColors() {
  const QkColorTokens& t = QkStyleContext::qk(this);
  QPalette pal = palette();
  // The transparent base and window colours let the fill of the surrounding box show through. The
  // text colours are set for all three groups so that they do not shift when the window goes
  // inactive or the edit is disabled.
  pal.setColor(QPalette::Base, Qt::transparent);
  pal.setColor(QPalette::Window, Qt::transparent);
  for (auto g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    pal.setColor(g, QPalette::Text, t.color(QkColorRole::textPrimary));
    pal.setColor(g, QPalette::PlaceholderText, t.color(QkColorRole::textSecondary));
    QColor sel = t.color(QkColorRole::accentText);
    sel.setAlphaF(0.3);
    pal.setColor(g, QPalette::Highlight, sel);
    pal.setColor(g, QPalette::HighlightedText, t.color(QkColorRole::textPrimary));
  }
  setPalette(pal);
  update();
}

void QkBareLineEdit::setHint(const QString& hint, const QkTextStyle& hintStyle) {
  _hint = hint;
  _hintStyle = hintStyle;
  syncHintDescription(this);
  update();
}

void QkBareLineEdit::setTextStyle(const QkTextStyle& style) {
  _style = style;
  setFont(style.font);
  // sizeHint depends on the style's line height, so the layout has to ask for it again.
  updateGeometry();
}

void QkBareLineEdit::setObscured(bool on) {
  _obscured = on;
  setEchoMode(on ? QLineEdit::Password : QLineEdit::Normal);
}

QSize QkBareLineEdit::sizeHint() const {
  // The taller of the style's line height and the font's own height wins, rounded up so that
  // glyphs are not cut by a fraction of a pixel.
  return {80, int(std::ceil(std::max(_style.lineHeight(), QFontMetricsF(font()).height())))};
}

QSize QkBareLineEdit::minimumSizeHint() const { return {20, sizeHint().height()}; }

// Typing or moving the cursor turns it on and starts a full interval again, so it stays solid
// during input. Without focus the timer is left stopped.
void QkBareLineEdit::restartBlink() {
  _cursorOn = true;
  if (hasFocus()) _blink->start();
  update();
}

void QkBareLineEdit::focusInEvent(QFocusEvent* e) {
  QLineEdit::focusInEvent(e);
  restartBlink();
}

void QkBareLineEdit::focusOutEvent(QFocusEvent* e) {
  QLineEdit::focusOutEvent(e);
  _blink->stop();
  update();
}

bool QkBareLineEdit::event(QEvent* e) {
  // Both stored styles are brought up to date, since the hint is painted from its own style and
  // not from the widget's font. The event still goes on to QLineEdit.
  if (e->type() == live_texts::numberFontChange()) {
    setTextStyle(QkText::current(_style));
    _hintStyle = QkText::current(_hintStyle);
    update();
  }
  return QLineEdit::event(e);
}

void QkBareLineEdit::changeEvent(QEvent* e) {
  QLineEdit::changeEvent(e);
  // Puts the shared style back after something else replaced it. setStyle itself sends a
  // StyleChange, and the comparison ends that recursion once the shared style is in force.
  if (e->type() == QEvent::StyleChange && style() != bareEditStyle()) setStyle(bareEditStyle());
}

void QkBareLineEdit::paintEvent(QPaintEvent* e) {
  // The theme in force may have changed by moving the edit under another
  // host; the palette follows it before the text is drawn.
  if (palette().color(QPalette::Active, QPalette::Text) !=
      QkStyleContext::qk(this).color(QkColorRole::textPrimary))
    syncColors();
  // The base class draws the text and selection first; the hint and cursor are painted over its
  // result.
  QLineEdit::paintEvent(e);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QkColorTokens& t = QkStyleContext::qk(this);
  // The hint lives in _hint and not in QLineEdit's placeholder text, so the base class does not
  // draw a second one.
  if (text().isEmpty() && !_hint.isEmpty()) {
    const QRectF r = contentsRect();
    const QColor c = _hintStyle.color ? QColor::fromRgba(*_hintStyle.color)
                                      : t.color(QkColorRole::textSecondary);
    const QString shown =
        QFontMetricsF(_hintStyle.font).elidedText(_hint, Qt::ElideRight, r.width());
    _hintStyle.drawIn(p, r, shown, c,
                      (alignment() & Qt::AlignHCenter) ? Qt::AlignHCenter : Qt::AlignLeft);
  }
  if (hasFocus() && !isReadOnly() && _cursorOn && !hasSelectedText()) {
    const QRect cr = cursorRect();
    // The bar is 1.25 times the text size, or 18.75 for size 15, but no taller than the edit. An
    // empty centred edit puts it at the middle of the width; otherwise it follows the base class's
    // cursor rectangle.
    const double h = std::min<double>(height(), _style.size * 1.25);
    const double x = text().isEmpty() && (alignment() & Qt::AlignHCenter) ? width() / 2.0
                                                                           : cr.center().x();
    p.fillRect(QRectF(x - 1, (height() - h) / 2.0, 2, h), t.color(QkColorRole::accentText));
  }
}

void qkBareInput(QkBareLineEdit* edit, const QString& hint, const QkTextStyle& hintStyle) {
  edit->setFrame(false);
  edit->setTextMargins(0, 0, 0, 0);
  edit->setHint(hint, hintStyle);
}

// ---- box and glow ------------------------------------------------------------------

// The focus glow: a band of spread 3 around the box, drawn in the parent of
// the field so that it can lie outside the field.
class QkFieldGlow : public QWidget {
 public:
  QkFieldGlow(QkFieldBox* box) : QWidget(nullptr), _box(box) {
    // The glow overlaps the field and its surroundings, so clicks have to pass through to what
    // lies beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setObjectName(QStringLiteral("qk-field-glow"));
    retarget();
  }
  // Works out again which field and host the glow belongs to, at construction and after a parent
  // change. A box without a parent counts as its own field, and a field without a parent as its
  // own host.
  void retarget() {
    // The field is the box's parent; the glow lives beside the field.
    QWidget* field = _box->parentWidget() ? _box->parentWidget() : _box.data();
    QWidget* host = field->parentWidget() ? field->parentWidget() : field;
    if (_field && _field != field) _field->removeEventFilter(_box);
    // The box filters the field's events too, because moving or hiding the field shifts or hides
    // the box without changing the box's own position within it.
    if (_field != field) field->installEventFilter(_box);
    _field = field;
    if (parentWidget() != host) {
      // setParent hides the widget, so the sync at the end has to show it again if the glow is
      // due.
      setParent(host);
      setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    sync();
  }
  void sync() {
    if (!_box || !parentWidget()) return;
    const bool on = _box->glowShown() && _box->isVisible();
    if (!on) {
      hide();
      return;
    }
    // The box need not be a direct child of the host, so both origins are mapped to the window and
    // subtracted. With the box at (120, 80) and the host at (100, 50) the result is (20, 30), and
    // a box of 200 by 40 gets a glow at (17, 27) of 206 by 46.
    const QPoint at = _box->mapTo(_box->window(), QPoint(0, 0)) -
                      parentWidget()->mapTo(_box->window(), QPoint(0, 0));
    setGeometry(QRect(at, _box->size()).adjusted(-3, -3, 3, 3));
    // Just above the field, below any later sibling (overlays stay on top).
    if (_field && _field != parentWidget()) {
      // Qt keeps child widgets in stacking order, bottom first, so the first other non-window
      // widget after the field is the one the glow must stay under. With none, raising the glow is
      // enough.
      const auto siblings = parentWidget()->children();
      const int idx = int(siblings.indexOf(_field.data()));
      QWidget* next = nullptr;
      for (int i = idx + 1; i < siblings.size(); ++i) {
        auto* w = qobject_cast<QWidget*>(siblings[i]);
        if (w && w != this && !w->isWindow()) {
          next = w;
          break;
        }
      }
      if (next) stackUnder(next);
      else raise();
    } else {
      raise();
    }
    show();
    update();
  }
  QWidget* field() const { return _field; }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!_box) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor c = QkStyleContext::qk(_box).color(QkColorRole::accentText);
    c.setAlphaF(0.22);
    QPainterPath path;
    // With the odd-even rule the inner rectangle cuts a hole, leaving a band of 3 around the box.
    // The outer radius is 10 + 3 = 13, so both curves share their centres.
    path.setFillRule(Qt::OddEvenFill);
    path.addRoundedRect(QRectF(rect()), kRadius + kGlowSpread, kRadius + kGlowSpread);
    path.addRoundedRect(QRectF(rect()).adjusted(kGlowSpread, kGlowSpread, -kGlowSpread, -kGlowSpread),
                        kRadius, kRadius);
    p.fillPath(path, c);
  }

 private:
  // Both pointers are guarded because the glow is owned by the host, and the box or field can be
  // destroyed separately from it.
  QPointer<QkFieldBox> _box;
  QPointer<QWidget> _field;
};

QkFieldBox::QkFieldBox(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("qk-field-box"));
  setAttribute(Qt::WA_NoSystemBackground);
  installEventFilter(this);
  auto* glow = new QkFieldGlow(this);
  _glow = glow;
}

// The glow is a child of the host and would outlive the box. If the host has already deleted it,
// the guarded pointer is null and the delete does nothing.
QkFieldBox::~QkFieldBox() { delete _glow.data(); }

// Moves the event filter from the old source to the new one. With null the box has no source and
// counts as unfocused.
void QkFieldBox::setFocusSource(QWidget* source) {
  if (_source) _source->removeEventFilter(this);
  _source = source;
  if (_source) _source->installEventFilter(this);
  update();
}

void QkFieldBox::setHasMessage(bool on) {
  _hasMessage = on;
  // A message suppresses the glow even while the field has focus, so the glow must be shown or
  // hidden at once.
  if (auto* g = static_cast<QkFieldGlow*>(_glow.data())) g->sync();
  update();
}

bool QkFieldBox::focused() const { return _source && _source->hasFocus(); }

double QkFieldBox::borderWidth() const { return (_hasMessage || focused()) ? 1.5 : 1.0; }

QRgb QkFieldBox::borderColor() const {
  const QkColorTokens& t = QkStyleContext::qk(this);
  // A message takes precedence over focus, here as in glowShown.
  if (_hasMessage) return t.textPrimary;
  if (focused()) return t.accentText;
  return t.borderStrong;
}

bool QkFieldBox::eventFilter(QObject* watched, QEvent* event) {
  auto* glow = static_cast<QkFieldGlow*>(_glow.data());
  switch (event->type()) {
    case QEvent::FocusIn:
    case QEvent::FocusOut:
      if (watched == _source.data()) update();
      if (glow) glow->sync();
      break;
    case QEvent::ParentChange:
      // A new parent can mean both another field and another host, so repositioning alone would
      // not do.
      if (glow) glow->retarget();
      break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
      if (glow) glow->sync();
      break;
    default:
      break;
  }
  // The filter only observes; returning true would keep the event from the watched widget.
  return false;
}

void QkFieldBox::paintEvent(QPaintEvent*) {
  const QkColorTokens& t = QkStyleContext::qk(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double b = borderWidth();
  // A pen is centred on its path, so the path is inset by half the border to stay inside the
  // widget. A border of 1.5 gives an inset of 0.75 and a path radius of 9.25, which keeps the
  // outer edge at radius 10, matching the inner edge of the glow.
  const QRectF edge = QRectF(rect()).adjusted(b / 2, b / 2, -b / 2, -b / 2);
  p.setPen(QPen(QColor::fromRgba(borderColor()), b));
  p.setBrush(t.color(QkColorRole::surfaceRaised));
  p.drawRoundedRect(edge, kRadius - b / 2, kRadius - b / 2);
}

// ---- label and message ---------------------------------------------------------------

QkFieldLabel::QkFieldLabel(const QString& label, QWidget* trailing, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("qk-field-label"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 6);
  row->setSpacing(0);
  _text = new QkTextView(label, kit::ui(12, 500), QkColorRole::textSecondary, this);
  row->addWidget(_text, 1, Qt::AlignBottom);
  // Adding it to the layout makes the label widget the parent of `trailing`, which is then deleted
  // with it. Null leaves the text alone in the row.
  if (trailing) row->addWidget(trailing, 0, Qt::AlignBottom);
}

namespace {
QkTextStyle messageStyle() { return kit::ui(12.5, 400, 1.35); }
constexpr double kMsgGlyph = 15;
constexpr double kMsgGap = 6;
}  // namespace

QkFieldMessage::QkFieldMessage(const QString& message, QkSeverity severity, QWidget* parent)
    : QWidget(parent), _severity(severity) {
  setObjectName(QStringLiteral("qk-field-message"));
  _text = new QkTextView(message, messageStyle(), QkColorRole::textPrimary, this);
  QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
  sp.setHeightForWidth(true);
  setSizePolicy(sp);
  // Sets the colour role and accessible name through the common path; nothing is announced, as the
  // text is unchanged and the widget not yet visible.
  setMessage(message, severity);
}

void QkFieldMessage::setMessage(const QString& message, QkSeverity severity) {
  // Has to be read before setText, or the old and new words would always match. A change of
  // severity alone recolours the message without announcing it.
  const bool changed = message != _text->plainText();
  _severity = severity;
  _text->setText(message);
  // The text takes the severity's role, read at paint time like the glyph.
  _text->setColorRole(severity == QkSeverity::danger    ? QkColorRole::sell
                      : severity == QkSeverity::warning ? QkColorRole::warning
                                                        : QkColorRole::textPrimary);
  setAccessibleName(message);
  updateGeometry();
  update();
  if (changed && isVisible()) {
    QAccessibleEvent ev(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&ev);
  }
}

QString QkFieldMessage::message() const { return _text->plainText(); }

int QkFieldMessage::heightForWidth(int w) const {
  // The glyph and gap take 21 of the width, so 200 leaves 179 for the text. The result is at least
  // 16, room for the 15 glyph painted 1 below the top; a text height of 33.75 gives 34.
  const double textH = _text->heightFor(std::max(0.0, w - kMsgGlyph - kMsgGap));
  return int(std::ceil(std::max(textH, kMsgGlyph + 1)));
}

QSize QkFieldMessage::sizeHint() const {
  return {int(std::ceil(kMsgGlyph + kMsgGap + _text->naturalWidth())),
          int(std::ceil(std::max(_text->lineHeight(), kMsgGlyph + 1)))};
}

QSize QkFieldMessage::minimumSizeHint() const { return {int(kMsgGlyph + kMsgGap + 20), sizeHint().height()}; }

void QkFieldMessage::resizeEvent(QResizeEvent*) {
  // No layout manages the text, so it is placed by hand. The offset has to match the one in
  // heightForWidth, or the text would wrap at another width than the one measured.
  _text->setGeometry(int(kMsgGlyph + kMsgGap), 0, std::max(0, width() - int(kMsgGlyph + kMsgGap)),
                     height());
}

void QkFieldMessage::paintEvent(QPaintEvent*) {
  const QRgb c = color();
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  qkDrawIcon(p, QRectF(0, 1, kMsgGlyph, kMsgGlyph), 0xF10B, kMsgGlyph, QColor::fromRgba(c));
}

}  // namespace qk
