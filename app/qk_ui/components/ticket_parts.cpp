/*
 * Supplies the painted pieces of an order ticket: header, live preview, pending-type line,
 * stop-loss and take-profit result, note and reason line. Each takes its content through a setter
 * that stores it and refreshes what depends on it; painting then looks up colours from the current
 * theme. Wrapping text goes through SpanText, whose lay() serves both measuring and drawing, while
 * the other pieces compute sizes and positions by hand. In those, the size hints and the paint
 * code repeat the same distances and have to be changed together.
 */
#include "qk_ui/components/ticket_parts.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

#include "qk_ui/components/kit_styles.h"
#include "qk_ui/components/qk_heading.h"
#include "qk_ui/components/qk_pressable.h"
#include "qk_ui/theme/qk_fonts.h"
#include "qk_ui/theme/qk_style_context.h"

namespace qk {

namespace {

constexpr char32_t kGlyphChevron = 0xF1F5;
constexpr char32_t kGlyphExtra = 0xF1E1;

// Measuring and painting both take their styles from these two functions, which keeps the header's
// height in step with its text.
QkTextStyle titleStyle() { return kit::ui(20, 700, std::nullopt, -0.01); }
QkTextStyle subtitleStyle() { return QkText::ui(12.5); }

}  // namespace

namespace ticket_detail {

// ---- wrapping span text ----

SpanText::SpanText(QkTextStyle style, QkColorRole role, QWidget* parent)
    : QWidget(parent), _style(std::move(style)), _role(role) {
  QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
  // Lets a parent layout ask for the height at a given width, which wrapped text needs.
  sp.setHeightForWidth(true);
  setSizePolicy(sp);
  qkOnThemeChange(this, [this] { update(); });
}

void SpanText::setSpan(const QkNoteText& span) {
  _span = span;
  setAccessibleName(plainText());
  updateGeometry();
  update();
}

QString SpanText::plainText() const {
  QString s;
  for (const QkNoteRun& p : _span) s += p.text;
  return s;
}

// Breaks the text into lines for width w and returns their number; with a painter it also draws
// them. Using one routine for both keeps the reported height true to what is painted.
int SpanText::lay(int w, QPainter* p) const {
  const QString text = plainText();
  if (text.isEmpty()) return 0;
  QTextLayout layout(text, _style.font);
  QTextOption o;
  o.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(o);
  // Runs that differ from the line's style.
  QList<QTextLayout::FormatRange> formats;
  // Offset of the current run in the joined text. Runs "Risk " and "high" with a weight on the
  // second give a format at 5 with length 4.
  int at = 0;
  const QkColorTokens* t = p ? &QkStyleContext::qk(this) : nullptr;
  for (const QkNoteRun& part : _span) {
    if (part.weight || part.color) {
      QTextCharFormat f;
      // Weight is applied even when only measuring, because heavier letters are wider and can move
      // a line break. Colour has no such effect and is left out then.
      if (part.weight) f.setFontWeight(*part.weight);
      if (part.color && t) f.setForeground(t->color(*part.color));
      formats << QTextLayout::FormatRange{at, int(part.text.size()), f};
    }
    at += int(part.text.size());
  }
  layout.setFormats(formats);
  layout.beginLayout();
  // Lines sit at the style's own pitch, each centred in its slot. With a pitch of 18 and a natural
  // height of 15 the first line starts at 1.5 and the second at 19.5.
  const double lh = _style.lineHeight();
  int n = 0;
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    // A width of 0 or less, possible before the first layout, is raised to 1.
    line.setLineWidth(std::max(1, w));
    line.setPosition(QPointF(0, n * lh + (lh - line.height()) / 2));
    ++n;
  }
  layout.endLayout();
  if (p) {
    // The pen colours the runs that have no colour of their own.
    p->setPen(t->color(_role));
    layout.draw(p, QPointF(0, 0));
  }
  return n;
}

int SpanText::lineCount(int w) const { return lay(w, nullptr); }

int SpanText::heightForWidth(int w) const {
  // Rounded up so the last line is not cut: three lines of 17.5 need 53 px.
  return int(std::ceil(lay(w, nullptr) * _style.lineHeight()));
}

QSize SpanText::sizeHint() const {
  // The preferred width is that of the text on one line in the base style.
  const int w = int(std::ceil(_style.width(plainText())));
  return {w, heightForWidth(std::max(1, w))};
}

QSize SpanText::minimumSizeHint() const {
  // A minimum width of 0 lets a layout squeeze the text, which then wraps; the height keeps room
  // for one line unless the text is empty.
  return {0, plainText().isEmpty() ? 0 : int(std::ceil(_style.lineHeight()))};
}

void SpanText::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::TextAntialiasing);
  lay(width(), &p);
}

// ---- header buttons ----

// A round header button: a circle of boxSize in a 44 px tall target.
class HeaderButton : public QkPressable {
 public:
  HeaderButton(char32_t icon, double boxSize, bool filled, QWidget* parent)
      : QkPressable(parent), _icon(icon), _box(boxSize), _filled(filled) {
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    // sizeHint() depends on _filled, which the initialiser list has already set.
    setFixedSize(sizeHint());
  }
  void setOnTap(std::function<void()> onTap) { _onTap = std::move(onTap); }
  double boxSize() const { return _box; }
  bool filled() const { return _filled; }
  QSize sizeHint() const override { return {_filled ? 48 : 44, 44}; }
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void onTap() override {
    if (_onTap) _onTap();
  }
  void paintEvent(QPaintEvent*) override {
    const QkColorTokens& t = QkStyleContext::qk(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The circle is centred in the larger touch target: 36 px in a 48 by 44 button leaves 6 px at
    // the sides and 4 px above and below.
    const QRectF box(QPointF((width() - _box) / 2, (height() - _box) / 2), QSizeF(_box, _box));
    if (_filled) {
      p.setPen(Qt::NoPen);
      p.setBrush(t.color(QkColorRole::surfaceRaised));
      p.drawEllipse(box);
    }
    qkDrawIcon(p, box, _icon, 20, t.color(QkColorRole::textPrimary));
  }

 private:
  char32_t _icon;
  double _box;
  bool _filled;
  std::function<void()> _onTap;
};

// The pressable area over the title and its chevron; the header draws them.
class TitleHit : public QkPressable {
 public:
  explicit TitleHit(QWidget* parent) : QkPressable(parent) {
    setObjectName(QStringLiteral("ticket-header-title"));
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
  }
  std::function<void()> onTapAction;

 protected:
  void onTap() override {
    if (onTapAction) onTapAction();
  }
  // Left empty so that the symbol and chevron painted by the header show through.
  void paintEvent(QPaintEvent*) override {}
};

// The order-type chip of the pending line.
class TypeChip : public QkPressable {
 public:
  explicit TypeChip(QWidget* parent) : QkPressable(parent) {
    setObjectName(QStringLiteral("pending-type-chip"));
    setFocusPolicy(Qt::NoFocus);
  }
  void set(const QString& value, const QString& actionLabel, std::function<void()> onTap) {
    _value = value;
    _onTap = std::move(onTap);
    // The name carries both the action and the present value, since the chip paints only the
    // value.
    setAccessibleName(actionLabel + QStringLiteral(": ") + value);
    setCursor(_onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // Follows the assignment of _value because the width is computed from it.
    setFixedSize(sizeHint());
    update();
  }
  static QkTextStyle style() { return kit::ui(11, 600); }
  QSize sizeHint() const override {
    // Left padding 7, text, gap 2, chevron 12, right padding 4: a 30 px value makes a 55 px chip.
    // paintEvent() uses the same distances.
    return {int(std::ceil(7 + style().width(_value) + 2 + 12 + 4)), 20};
  }
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  // Without a handler the chip is a plain label: it cannot be tapped and shows the arrow cursor.
  bool canTap() const override { return bool(_onTap); }
  void onTap() override {
    if (_onTap) _onTap();
  }
  void paintEvent(QPaintEvent*) override {
    const QkColorTokens& t = QkStyleContext::qk(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(t.color(QkColorRole::borderStrong), 1));
    p.setBrush(t.color(QkColorRole::surfaceRaised));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4.5, 4.5);
    const QColor text = t.color(QkColorRole::textPrimary);
    const double w = style().width(_value);
    // One spare pixel keeps rounding from cutting the last letter.
    style().drawIn(p, QRectF(7, 0, w + 1, height()), _value, text, Qt::AlignLeft);
    qkDrawIcon(p, QRectF(7 + w + 2, (height() - 12) / 2.0, 12, 12), kGlyphChevron, 12, text);
  }

 private:
  QString _value;
  std::function<void()> _onTap;
};

}  // namespace ticket_detail

using namespace ticket_detail;

// ---- header ----

QkTicketHeader::QkTicketHeader(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("ticket-header"));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  _close = new HeaderButton(QkGlyph::close, 36, true, this);
  // The callback is read from _f when pressed, so setFields() can replace it without connecting
  // anything again.
  _close->setOnTap([this] {
    if (_f.onClose) _f.onClose();
  });
  qkOnThemeChange(this, [this] { update(); });
}

void QkTicketHeader::setFields(QkTicketHeaderFields fields) {
  _f = std::move(fields);
  _close->setObjectName(_f.closeKey.isEmpty() ? QStringLiteral("ticket-header-close") : _f.closeKey);
  _close->setAccessibleName(_f.closeLabel);
  // The extra button needs both a label and a handler; if either is missing, an existing button is
  // removed.
  const bool extra = !_f.extraLabel.isEmpty() && _f.onExtra;
  if (extra && !_extra) {
    _extra = new HeaderButton(kGlyphExtra, 44, false, this);
    _extra->setObjectName(QStringLiteral("ticket-header-extra"));
    _extra->setOnTap([this] {
      if (_f.onExtra) _f.onExtra();
    });
    // A child added to a parent that is already visible stays hidden until it is shown explicitly.
    _extra->show();
  } else if (!extra && _extra) {
    delete _extra;
  }
  if (_extra) _extra->setAccessibleName(_f.extraLabel);
  // The symbol is represented by one of two child widgets: a pressable area when it can be tapped,
  // otherwise a heading for assistive technology. Setting new fields can switch between them in
  // either direction.
  if (_f.onSymbolTap && !_title) {
    _title = new TitleHit(this);
    _title->show();
  } else if (!_f.onSymbolTap && _title) {
    delete _title;
  }
  if (_title) {
    _title->onTapAction = _f.onSymbolTap;
    // Trimming removes the leading space that an empty prefix would leave.
    _title->setAccessibleName((_f.symbolPrefix + QStringLiteral(" ") + _f.symbol).trimmed());
  }
  if (!_title && !_heading) {
    _heading = new QWidget(this);
    _heading->setObjectName(QStringLiteral("ticket-header-heading"));
    // The heading lies over painted text and must not take the mouse from what is beneath it.
    _heading->setAttribute(Qt::WA_TransparentForMouseEvents);
    qkMarkHeading(_heading);
    _heading->show();
  } else if (_title && _heading) {
    delete _heading;
  }
  if (_heading) _heading->setAccessibleName(_f.symbol);
  updateGeometry();
  // Called directly because a change of fields need not change the header's size, and then no
  // resize event would place the new children.
  layoutChildren();
  update();
}

QWidget* QkTicketHeader::titleButton() const { return _title; }
QWidget* QkTicketHeader::extraButton() const { return _extra; }
QWidget* QkTicketHeader::closeButton() const { return _close; }

double QkTicketHeader::columnHeight() const {
  // Title line, 1 px gap, subtitle line; paintEvent() puts the subtitle at the same distance.
  return titleStyle().lineHeight() + 1 + subtitleStyle().lineHeight();
}

// The area of the symbol and its chevron, used for painting and for the child widgets alike, so
// the pressable area matches what is seen. In a 360 px header with only the 48 px close button,
// the right limit is 306 and at most 288 px remain after the 18 px left margin.
QRectF QkTicketHeader::titleRect() const {
  const double rowH = std::max(columnHeight(), 44.0);
  // The two text lines are centred in a row at least 44 px high, the height of the buttons: a 40
  // px column starts at 4 + 2 = 6.
  const double top = 4 + (rowH - columnHeight()) / 2;
  double w = titleStyle().width(_f.symbol);
  // 4 px gap and 18 px chevron, the 22 that sizeHint() and paintEvent() also reckon with.
  if (_f.onSymbolTap) w += 4 + 18;
  double right = width() - 6 - _close->width() - (_extra ? _extra->width() : 0);
  return {18, top, std::max(0.0, std::min(w, right - 18)), titleStyle().lineHeight()};
}

void QkTicketHeader::layoutChildren() {
  const int rowH = int(std::ceil(std::max(columnHeight(), 44.0)));
  // Buttons are placed from the right edge inward. At a width of 360 the close button starts at
  // 306 and a 44 px extra button at 262.
  int x = width() - 6 - _close->width();
  _close->move(x, 4 + (rowH - _close->height()) / 2);
  if (_extra) {
    x -= _extra->width();
    _extra->move(x, 4 + (rowH - _extra->height()) / 2);
  }
  // The fractional rectangle is widened to whole pixels, so no part of the title falls outside the
  // pressable area.
  if (_title) _title->setGeometry(titleRect().toAlignedRect());
  if (_heading) _heading->setGeometry(titleRect().toAlignedRect());
}

void QkTicketHeader::resizeEvent(QResizeEvent*) { layoutChildren(); }

QSize QkTicketHeader::sizeHint() const {
  const double rowH = std::max(columnHeight(), 44.0);
  double w = std::max(titleStyle().width(_f.symbol) + (_f.onSymbolTap ? 22 : 0),
                      subtitleStyle().width(_f.subtitle));
  w += 18 + 6 + _close->width() + (_extra ? _extra->width() : 0);
  // The 8 px are the 4 above and 4 below the row.
  return {int(std::ceil(w)), int(std::ceil(rowH + 8))};
}

QSize QkTicketHeader::minimumSizeHint() const {
  // Text does not count towards the minimum width because it can be elided; the height is not
  // negotiable.
  return {18 + 6 + _close->width() + (_extra ? _extra->width() : 0), sizeHint().height()};
}

void QkTicketHeader::paintEvent(QPaintEvent*) {
  const QkColorTokens& t = QkStyleContext::qk(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  const QRectF title = titleRect();
  const QkTextStyle ts = titleStyle();
  // The symbol gives way to the chevron: in a 100 px title area with a handler it gets at most 78
  // px.
  const double textW = std::min(ts.width(_f.symbol), title.width() - (_f.onSymbolTap ? 22 : 0));
  // The extra half pixel keeps a symbol that fits exactly from being elided through rounding.
  const QString symbol =
      QFontMetricsF(ts.font).elidedText(_f.symbol, Qt::ElideRight, std::max(0.0, textW) + 0.5);
  ts.drawIn(p, QRectF(title.left(), title.top(), textW + 1, title.height()), symbol,
            t.color(QkColorRole::textPrimary), Qt::AlignLeft);
  if (_f.onSymbolTap)
    qkDrawIcon(p, QRectF(title.left() + textW + 4, title.center().y() - 9, 18, 18), kGlyphChevron,
               18, t.color(QkColorRole::textSecondary));
  const QkTextStyle ss = subtitleStyle();
  const double right = width() - 6 - _close->width() - (_extra ? _extra->width() : 0);
  // The subtitle may use the whole width up to the buttons, even when the title is short.
  const QRectF sub(18, title.bottom() + 1, std::max(0.0, right - 18), ss.lineHeight());
  ss.drawIn(p, sub, QFontMetricsF(ss.font).elidedText(_f.subtitle, Qt::ElideRight, sub.width()),
            t.color(QkColorRole::textSecondary), Qt::AlignLeft);
}

// ---- live preview ----

QkLivePreview::QkLivePreview(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("live-preview"));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  qkOnThemeChange(this, [this] { update(); });
}

void QkLivePreview::setValues(QList<QkPreviewValue> values) {
  // Stored before the loop because unitShown() reads _values.
  _values = std::move(values);
  QStringList spoken;
  // Before each append the length of spoken equals the index of the current value, which is what
  // unitShown() expects.
  for (const QkPreviewValue& v : _values)
    spoken << v.label + QStringLiteral(" ") + v.value + (unitShown(int(spoken.size())) ? QStringLiteral(" ") + v.unit : QString());
  setAccessibleName(spoken.join(QStringLiteral(", ")));
  updateGeometry();
  update();
}

bool QkLivePreview::unitShown(int i) const {
  if (i < 0 || i >= _values.size()) return false;
  // A dash stands for a value that is not there, and a unit after it would make no sense. Index
  // checks come first, so an index out of range simply gives false.
  return _values[i].value != QStringLiteral("—") && !_values[i].unit.isEmpty();
}

namespace {
QkTextStyle previewLabel() { return QkText::ui(12.5); }
QkTextStyle previewValue() { return QkText::num(12.5); }
QkTextStyle previewUnit() { return kit::ui(9.75, 500); }
}  // namespace

double QkLivePreview::rowHeight() const {
  // One shared baseline: the tallest ascent above it, the deepest part below.
  double up = 0, down = 0;
  for (const QkTextStyle& s : {previewLabel(), previewValue(), previewUnit()}) {
    const double base = s.baseline(0);
    up = std::max(up, base);
    down = std::max(down, s.lineHeight() - base);
  }
  // The sum can exceed the height of each single style: with ascents 12, 11 and 9 and depths 4, 5
  // and 3 the row needs 12 + 5 = 17, though the tallest style has only 16.
  return up + down;
}

QSize QkLivePreview::sizeHint() const {
  double w = 0;
  for (int i = 0; i < _values.size(); ++i) {
    const QkPreviewValue& v = _values[i];
    double rw = previewLabel().width(v.label) + 12 + previewValue().width(v.value);
    if (unitShown(i)) rw += 4 + previewUnit().width(v.unit);
    w = std::max(w, rw);
  }
  const int n = int(_values.size());
  // Rows have 6 px between them and 10 px above and below: three rows of 17 px need 51 + 12 + 20 =
  // 83. An empty list leaves just the 20.
  const double h = n * rowHeight() + std::max(0, n - 1) * 6 + 20;
  return {int(std::ceil(w + 24)), int(std::ceil(h))};
}

QSize QkLivePreview::minimumSizeHint() const { return {48, sizeHint().height()}; }

void QkLivePreview::paintEvent(QPaintEvent*) {
  const QkColorTokens& t = QkStyleContext::qk(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(t.color(QkColorRole::surfaceRaised));
  p.drawRoundedRect(QRectF(rect()), 10, 10);
  const QkTextStyle label = previewLabel(), value = previewValue(), unit = previewUnit();
  double up = 0;
  for (const QkTextStyle& s : {label, value, unit}) up = std::max(up, s.baseline(0));
  const double rh = rowHeight();
  const double left = 12, right = width() - 12;
  for (int i = 0; i < _values.size(); ++i) {
    const QkPreviewValue& v = _values[i];
    // drawText() at a point takes the baseline, so all three texts of a row share this y. With a
    // 17 px row and 12 px ascent the second row's baseline is 10 + 23 + 12 = 45.
    const double base = 10 + i * (rh + 6) + up;
    // x moves leftward from the right edge, past the unit and then the value, so the values are
    // drawn whole and end at the edge when they have no unit.
    double x = right;
    if (unitShown(i)) {
      x -= unit.width(v.unit);
      p.setFont(unit.font);
      p.setPen(t.color(QkColorRole::textSecondary));
      p.drawText(QPointF(x, base), v.unit);
      x -= 4;
    }
    x -= value.width(v.value);
    p.setFont(value.font);
    p.setPen(t.color(QkColorRole::textPrimary));
    p.drawText(QPointF(x, base), v.value);
    p.setFont(label.font);
    p.setPen(t.color(QkColorRole::textSecondary));
    const QString l =
        QFontMetricsF(label.font).elidedText(v.label, Qt::ElideRight, std::max(0.0, x - 8 - left));
    p.drawText(QPointF(left, base), l);
  }
}

// ---- pending type ----

QkPendingType::QkPendingType(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("pending-type"));
  auto* l = new QHBoxLayout(this);
  // The 8 px above belong to this widget, so hiding it removes the gap as well.
  l->setContentsMargins(0, 8, 0, 0);
  l->setSpacing(0);
  _chip = new TypeChip(this);
  l->addWidget(_chip, 0, Qt::AlignTop);
  l->addSpacing(8);
  _description = new SpanText(QkText::ui(12.5), QkColorRole::textSecondary, this);
  _description->setObjectName(QStringLiteral("pending-type-description"));
  l->addWidget(_description, 1, Qt::AlignTop);
}

void QkPendingType::setFields(QkPendingTypeFields fields) {
  _f = std::move(fields);
  // An empty onTap turns the chip into a plain label.
  _chip->set(_f.value, _f.actionLabel, _f.onTap);
  _description->setSpan({{_f.description, {}, {}}});
}

void QkPendingType::setTip(std::optional<AppTipSpec> tip) {
  // The old tip goes first in either case, so there is never more than one; deleting a widget also
  // takes it out of the layout.
  delete _tip;
  if (!tip) return;
  _tip = new AppTip(*tip, this);
  // The cast holds because the constructor installs a QHBoxLayout. The new tip goes to the right
  // end, after the description.
  static_cast<QHBoxLayout*>(layout())->addWidget(_tip, 0, Qt::AlignTop);
}

QWidget* QkPendingType::chip() const { return _chip; }

// ---- stop-loss / take-profit result ----

namespace {
QkTextStyle sltpStyle() { return QkText::num(12); }
}  // namespace

QkSlTpResult::QkSlTpResult(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("sltp-result"));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  qkOnThemeChange(this, [this] { update(); });
}

void QkSlTpResult::set(const QString& label, const QString& value, bool gain) {
  _label = label;
  _value = value;
  _gain = gain;
  setAccessibleName(label + QStringLiteral(" ") + value);
  updateGeometry();
  update();
}

QSize QkSlTpResult::sizeHint() const {
  const QkTextStyle s = sltpStyle();
  // The 6 px are space above the line; paintEvent() starts at the same offset.
  return {int(std::ceil(s.width(_label) + 12 + s.width(_value))), int(std::ceil(6 + s.lineHeight()))};
}

QSize QkSlTpResult::minimumSizeHint() const { return {0, sizeHint().height()}; }

void QkSlTpResult::paintEvent(QPaintEvent*) {
  const QkColorTokens& t = QkStyleContext::qk(this);
  QPainter p(this);
  p.setRenderHint(QPainter::TextAntialiasing);
  const QkTextStyle s = sltpStyle();
  const QRectF line(0, 6, width(), s.lineHeight());
  // gain chooses only the colour; a sign, if wanted, has to be part of value.
  s.drawIn(p, line, _value, t.color(_gain ? QkColorRole::buy : QkColorRole::sell), Qt::AlignRight);
  // The value keeps its full width and the label is elided into the rest: 200 px with a 60 px
  // value leaves 132 for the label. Clamping covers a value wider than the widget.
  const double room = std::max(0.0, width() - s.width(_value) - 8);
  s.drawIn(p, QRectF(0, 6, room, s.lineHeight()),
           QFontMetricsF(s.font).elidedText(_label, Qt::ElideRight, room),
           t.color(QkColorRole::textSecondary), Qt::AlignLeft);
}

// ---- note ----

QkNote::QkNote(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("qk-note"));
  auto* l = new QHBoxLayout(this);
  l->setContentsMargins(15 + 8, 0, 0, 0);  // the icon is painted in the margin
  l->setSpacing(0);
  _text = new SpanText(kit::ui(12.5, 400, 1.4), QkColorRole::textSecondary, this);
  l->addWidget(_text, 1, Qt::AlignTop);
  // The text child follows theme changes by itself; this repaint is for the icon in the margin.
  qkOnThemeChange(this, [this] { update(); });
}

void QkNote::set(const QkNoteText& span, char32_t icon) {
  _icon = icon;
  _text->setSpan(span);
  // setSpan() repaints only the child, so a changed icon needs its own update.
  update();
}

void QkNote::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  qkDrawIcon(p, QRectF(0, 1, 15, 15), _icon, 15,
             QkStyleContext::qk(this).color(QkColorRole::textSecondary));
}

// ---- reason line ----

namespace {
// The reason line's icon, 15 px in textPrimary.
class IconBox : public QWidget {
 public:
  explicit IconBox(QWidget* parent) : QWidget(parent) { setFixedSize(15, 15); }
  char32_t glyph = 0;

 protected:
  void paintEvent(QPaintEvent*) override {
    // Zero means no icon, the state before the first set().
    if (!glyph) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    qkDrawIcon(p, QRectF(rect()), glyph, 15, QkStyleContext::qk(this).color(QkColorRole::textPrimary));
  }
};
}  // namespace

QkReasonLine::QkReasonLine(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("reason-line"));
  auto* l = new QHBoxLayout(this);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(0);
  _iconBox = new IconBox(this);
  _iconBox->setObjectName(QStringLiteral("reason-line-icon"));
  l->addWidget(_iconBox, 0, Qt::AlignVCenter);
  l->addSpacing(8);
  _text = new SpanText(QkText::ui(12.5), QkColorRole::textPrimary, this);
  _text->setObjectName(QStringLiteral("reason-line-text"));
  l->addWidget(_text, 1, Qt::AlignVCenter);
}

void QkReasonLine::set(const QString& text, char32_t icon, QWidget* leading) {
  static_cast<IconBox*>(_iconBox)->glyph = icon;
  // A hidden widget gives up its place in the layout, so the 15 px are freed when there is no
  // icon.
  _iconBox->setVisible(icon != 0);
  _iconBox->update();
  _text->setSpan({{text, {}, {}}});
  // Passing the same widget again keeps it. A different one replaces and deletes the old, and null
  // removes it, so the line owns what it is given and callers must not delete it or reuse a
  // replaced one.
  if (_leading != leading) {
    delete _leading;
    _leading = leading;
    // Index 0 puts it before the icon, and adding it to the layout also makes it a child of this
    // line.
    if (leading) static_cast<QHBoxLayout*>(layout())->insertWidget(0, leading, 0, Qt::AlignVCenter);
  }
}

}  // namespace qk
