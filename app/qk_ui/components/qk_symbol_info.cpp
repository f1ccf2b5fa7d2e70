/*
 * Shows a title bar that folds a body of day range, label and value lines, notes and a link. New
 * fields are stored first, then either written into the existing body widgets or, when the
 * structure differs, used to build a new body. The painters and tap handlers read the stored
 * fields when they run, so a text change needs only a repaint or a new size. With a maximum height
 * the body sits in a scroll area whose height is refitted on field changes and on resize.
 */
#include "qk_ui/components/qk_symbol_info.h"

#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>
#include <QTextLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "qk_ui/components/kit_styles.h"
#include "qk_ui/components/qk_focus_ring.h"
#include "qk_ui/components/qk_price_cell.h"
#include "qk_ui/components/qk_scroll_edge_fades.h"
#include "qk_ui/theme/qk_fonts.h"
#include "qk_ui/theme/qk_style_context.h"
#include "qk_ui/theme/qk_text.h"

namespace qk {

namespace {

constexpr char32_t kGlyphCollapsed = 0xF1FB;
constexpr char32_t kGlyphExpanded = 0xF1F5;
// Together with the 1 px top border this makes the 29 that fitScroll and the height report use as
// a literal.
constexpr int kTitleHeight = 28;
constexpr int kSide = 12;

// Shrink-to-fit drawing of one line of text aligned in `box`.
void drawFitted(QPainter& p, const QkTextStyle& s, const QRectF& box, const QString& text,
                const QColor& c, Qt::Alignment align) {
  const double w = s.width(text);
  if (w <= box.width() || w <= 0) {
    s.drawIn(p, box, text, c, align);
    return;
  }
  // A text 120 wide in a box 90 wide is scaled by 0.75 in both directions about the box's centre
  // line, so it stays whole instead of being cut. A box of width 0 gives scale 0 and shows
  // nothing.
  const double k = std::max(0.0, box.width() / w);
  p.save();
  const double x = (align & Qt::AlignRight) ? box.right() - w * k : box.left();
  p.translate(x, box.center().y());
  p.scale(k, k);
  s.drawIn(p, QRectF(0, -box.height() / 2, w, box.height()), text, c, Qt::AlignLeft);
  p.restore();
}

// The low and high texts over the range bar with its marker.
class RangePart : public QWidget {
 public:
  // The two child widgets only carry the geometry of bar and marker; paintEvent of this widget
  // draws both.
  RangePart(const QkSymbolInfoFields& f, QWidget* parent) : QWidget(parent), _f(f) {
    setObjectName(QStringLiteral("symbol-info-range"));
    setAccessibleName(f.rangeLabel);
    // Text line, 4 px gap and 10 px bar; resizeEvent puts the bar at the same offset.
    setFixedHeight(int(std::ceil(style().lineHeight())) + 4 + 10);
    bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("day-range-bar"));
    bar->setAttribute(Qt::WA_TransparentForMouseEvents);
    marker = new QWidget(bar);
    marker->setObjectName(QStringLiteral("day-range-marker"));
    marker->setAttribute(Qt::WA_TransparentForMouseEvents);
    marker->setVisible(f.dayPosition.has_value());
  }
  static QkTextStyle style() { return PriceText::numberStyle(QkText::num(11)); }
  void set(const QkSymbolInfoFields& f) {
    _f = f;
    setAccessibleName(f.rangeLabel);
    marker->setVisible(f.dayPosition.has_value());
    // A new day position moves the marker without any change of size, so no resize event would
    // place it. The handler does not touch its argument, which is why null will do.
    resizeEvent(nullptr);
    update();
  }
  std::optional<double> markerLeft() const {
    if (!_f.dayPosition) return std::nullopt;
    // The marker is 2 px wide, so its left edge travels over the width less 2. In a bar of 202,
    // position 0.25 gives 50 and position 1 gives 200; positions outside 0 to 1 stop at the ends.
    return (bar->width() - 2) * std::clamp(*_f.dayPosition, 0.0, 1.0);
  }
  QWidget* bar;
  QWidget* marker;

 protected:
  void resizeEvent(QResizeEvent*) override {
    const int top = int(std::ceil(style().lineHeight())) + 4;
    bar->setGeometry(0, top, width(), 10);
    if (auto left = markerLeft()) marker->setGeometry(int(std::round(*left)), 0, 2, 10);
  }
  void paintEvent(QPaintEvent*) override {
    const QkColorTokens& t = QkStyleContext::qk(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QkTextStyle s = style();
    // Each text gets half the width less an 8 px gap between them and shrinks on its own, so long
    // prices cannot run into each other.
    const double half = (width() - 8) / 2.0;
    const QColor sec = t.color(QkColorRole::textSecondary);
    drawFitted(p, s, QRectF(0, 0, half, s.lineHeight()), _f.lowText, sec, Qt::AlignLeft);
    drawFitted(p, s, QRectF(width() - half, 0, half, s.lineHeight()), _f.highText, sec,
               Qt::AlignRight);
    const QRectF b = QRectF(bar->geometry());
    p.setPen(Qt::NoPen);
    p.setBrush(t.color(QkColorRole::divider));
    p.drawRoundedRect(QRectF(b.left(), b.center().y() - 2, b.width(), 4), 2, 2);
    if (auto left = markerLeft()) {
      p.setBrush(t.color(_f.mutedMarker ? QkColorRole::textSecondary : QkColorRole::textPrimary));
      p.drawRect(QRectF(b.left() + *left, b.top(), 2, 10));
    }
  }

 private:
  QkSymbolInfoFields _f;
};

// One label and value line, at least 20 high.
class LineRow : public QWidget {
 public:
  LineRow(const QkInfoLine& line, QWidget* parent) : QWidget(parent), _line(line) {
    setObjectName(QStringLiteral("symbol-info-line"));
    setAccessibleName(line.semanticLabel.isEmpty() ? line.label + QStringLiteral(" ") + line.value
                                                   : line.semanticLabel);
    setFixedHeight(int(std::max(20.0, std::ceil(valueStyle().lineHeight()))));
  }
  // Repeats the constructor's steps because the line may switch between the number font and the
  // interface font, which can change the height.
  void set(const QkInfoLine& line) {
    _line = line;
    setAccessibleName(line.semanticLabel.isEmpty() ? line.label + QStringLiteral(" ") + line.value
                                                   : line.semanticLabel);
    setFixedHeight(int(std::max(20.0, std::ceil(valueStyle().lineHeight()))));
    update();
  }
  QkTextStyle valueStyle() const {
    return _line.numeric ? PriceText::numberStyle(QkText::num(11.5)) : QkText::ui(11.5);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const QkColorTokens& t = QkStyleContext::qk(this);
    QPainter p(this);
    const QkTextStyle label = QkText::ui(11.5);
    // The label takes its width first and the value gets what is left after a 12 px gap. In a row
    // of 200, a label of 60 leaves 128 from x = 72. A label that fills the row leaves a box of 0,
    // and the value is not visible.
    const double lw = std::min(label.width(_line.label), double(width()));
    label.drawIn(p, QRectF(0, 0, lw + 1, height()), _line.label,
                 t.color(QkColorRole::textSecondary), Qt::AlignLeft);
    const QRectF valueBox(lw + 12, 0, std::max(0.0, width() - lw - 12), height());
    drawFitted(p, valueStyle(), valueBox, _line.value,
               t.color(_line.muted ? QkColorRole::textSecondary : QkColorRole::textPrimary),
               Qt::AlignRight);
  }

 private:
  QkInfoLine _line;
};

// A wrapping note: 11.5 px, line height 1.35, textSecondary.
class NoteText : public QWidget {
 public:
  NoteText(const QString& text, QWidget* parent) : QWidget(parent), _text(text) {
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The height depends on how the text wraps, so layouts have to ask heightForWidth.
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
  }
  static QkTextStyle style() { return kit::ui(11.5, 400, 1.35); }
  void set(const QString& text) {
    if (text == _text) return;
    _text = text;
    updateGeometry();
    update();
  }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override {
    return int(std::ceil(lay(w, nullptr) * style().lineHeight()));
  }
  // The preferred height is measured for a width of 240, the width QkSymbolInfo also gives as its
  // hint.
  QSize sizeHint() const override { return {120, heightForWidth(240)}; }
  QSize minimumSizeHint() const override { return {20, int(std::ceil(style().lineHeight()))}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setPen(QkStyleContext::qk(this).color(QkColorRole::textSecondary));
    lay(width(), &p);
  }

 private:
  // Wraps the text at width w and returns the line count, drawing too when given a painter.
  // Measuring and painting share this code, so the reserved height matches the lines drawn. An
  // empty text still counts as one line.
  int lay(int w, QPainter* p) const {
    QTextLayout layout(_text, style().font);
    QTextOption o;
    o.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(o);
    layout.beginLayout();
    const double lh = style().lineHeight();
    int n = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(std::max(1, w));
      line.setPosition(QPointF(0, n * lh + (lh - line.height()) / 2));
      ++n;
    }
    layout.endLayout();
    if (p) layout.draw(p, QPointF(0, 0));
    return std::max(1, n);
  }
  QString _text;
};

}  // namespace

// ---- hit ----

QkInfoHit::QkInfoHit(double radius, QWidget* parent) : QkPressable(parent), _radius(radius) {
  // Focus comes by Tab only, so a click does not move it here.
  setFocusPolicy(Qt::TabFocus);
  setCursor(Qt::PointingHandCursor);
  // The highlight mode can change while focus stays put, and then no focus event would update the
  // ring.
  connect(&QkFocusHighlight::instance(), &QkFocusHighlight::modeChanged, this, &QkInfoHit::syncRing);
}

void QkInfoHit::setExpanded(std::optional<bool> expanded) {
  // An invalid QVariant removes the dynamic property, so "not expandable" differs from
  // "collapsed".
  setProperty("_qk_expanded", expanded ? QVariant(*expanded) : QVariant());
}

void QkInfoHit::onTap() {
  if (_onTap) _onTap();
}

void QkInfoHit::keyPressEvent(QKeyEvent* e) {
  switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
    case Qt::Key_Select:
      e->accept();
      // A held key activates once; its repeats are accepted but do nothing, so they do not travel
      // on to the parent.
      if (!e->isAutoRepeat()) activate();
      return;
    default:
      QkPressable::keyPressEvent(e);
  }
}

void QkInfoHit::focusInEvent(QFocusEvent* e) {
  QkPressable::focusInEvent(e);
  syncRing();
}

void QkInfoHit::focusOutEvent(QFocusEvent* e) {
  QkPressable::focusOutEvent(e);
  syncRing();
}

// Focus events and mode changes all end here; a repaint is asked for only when the ring really
// appears or goes.
void QkInfoHit::syncRing() {
  const bool on = hasFocus() && QkFocusHighlight::instance().traditional();
  if (on == _ring) return;
  _ring = on;
  update();
}

void QkInfoHit::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  // The content is painted first, since a builder may fill the whole box and would cover the ring.
  if (_builder) _builder(p, QRectF(rect()), isHovered());
  // The ring lies inside the edge (gap −2): 1 px in from the box.
  if (_ring)
    QkFocusRing::paintRing(p, QRectF(rect()), _radius, -2,
                           QkStyleContext::qk(this).color(QkColorRole::accentText));
}

// ---- block ----

QkSymbolInfo::QkSymbolInfo(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("symbol-info"));
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  _layout = new QVBoxLayout(this);
  _layout->setContentsMargins(0, 1, 0, 0);  // the 1 px top border
  _layout->setSpacing(0);
  _title = new QkInfoHit(0, this);
  _title->setObjectName(QStringLiteral("symbol-info-title"));
  _title->setNaturalSize(QSize(100, kTitleHeight));
  _title->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  _title->setBuilder([this](QPainter& p, const QRectF& box, bool hovered) {
    const QkColorTokens& t = QkStyleContext::qk(this);
    p.fillRect(box, QColor::fromRgba(hovered ? qkMix(t.surface, t.surfaceRaised, 0.75) : t.surface));
    const QColor sec = t.color(QkColorRole::textSecondary);
    qkDrawIcon(p, QRectF(kSide, (box.height() - 14) / 2, 14, 14),
               _f.collapsed ? kGlyphCollapsed : kGlyphExpanded, 14, sec);
    const QkTextStyle s = kit::ui(11.5, 600);
    // The text starts after side margin, icon and gap, at 32. In a bar of 240 that leaves 196
    // before the title is elided.
    const double x = kSide + 14 + 6;
    const QString text = QFontMetricsF(s.font).elidedText(_f.title, Qt::ElideRight,
                                                          box.width() - x - kSide);
    s.drawIn(p, QRectF(x, 0, box.width() - x - kSide, box.height()), text, sec, Qt::AlignLeft);
  });
  _title->setOnTap([this] {
    if (_f.onToggle) _f.onToggle();
  });
  _layout->addWidget(_title);
  qkOnThemeChange(this, [this] { update(); });
}

// The fields must be stored before anything else runs, as both update paths read them. The title
// bar lives as long as the block, while the body may be replaced.
void QkSymbolInfo::setFields(QkSymbolInfoFields fields) {
  _f = std::move(fields);
  _title->setSemanticLabel(_f.toggleLabel);
  _title->setExpanded(!_f.collapsed);
  _title->update();
  if (!updateInPlace()) rebuildBody();
}

// Returns false when the body has to be rebuilt: none exists, the block is collapsed, the number
// of lines or notes differs, or a height limit came or went. A limit that only moves, say from 200
// to 300, keeps the scroll area.
bool QkSymbolInfo::updateInPlace() {
  // Live values change many times a second: keep the widgets when the
  // block's structure stays and only its texts change.
  if (!_body || _f.collapsed || bool(_f.maxHeight) != bool(_scroll) ||
      _lineRows.size() != _f.lines.size() || _noteTexts.size() != _f.notes.size())
    return false;
  // The casts hold because rebuildBody puts only these types into the members, in the order of the
  // fields. The size checks above keep the indexes in range.
  static_cast<RangePart*>(_range)->set(_f);
  for (int i = 0; i < _f.lines.size(); ++i) static_cast<LineRow*>(_lineRows[i])->set(_f.lines[i]);
  for (int i = 0; i < _f.notes.size(); ++i) static_cast<NoteText*>(_noteTexts[i])->set(_f.notes[i]);
  setSpecLabel();
  if (_scroll) setMaximumHeight(int(*_f.maxHeight));
  fitScroll();
  _body->update();
  return true;
}

void QkSymbolInfo::setSpecLabel() {
  const QkTextStyle specStyle = kit::ui(11.5, 600);
  _spec->setSemanticLabel(_f.specLabel);  // read as its own text
  // The extra 10 and 16 are the 5 px side and 8 px top and bottom insets that the link's builder
  // takes off again before drawing.
  _spec->setNaturalSize(QSize(int(std::ceil(specStyle.width(_f.specLabel) + 10)),
                              int(std::ceil(specStyle.lineHeight() + 16))));
  _spec->update();
}

std::optional<double> QkSymbolInfo::markerLeft() const {
  return _range ? static_cast<RangePart*>(_range)->markerLeft() : std::nullopt;
}

void QkSymbolInfo::rebuildBody() {
  // Deletion waits for the event loop, because a handler of the link inside the old body may set
  // new fields and the link must outlive its own event. Hiding takes the old body off the screen
  // at once.
  if (_bodyHost) {
    _layout->removeWidget(_bodyHost);
    _bodyHost->hide();
    _bodyHost->deleteLater();
  }
  // The members are raw pointers, and null is how the other methods see that there is no body, so
  // each is cleared before the collapsed case returns.
  _bodyHost = nullptr;
  _body = nullptr;
  _scroll = nullptr;
  _reporter = nullptr;
  _spec = nullptr;
  _range = nullptr;
  _lineRows.clear();
  _noteTexts.clear();
  // Drops the limit a former scroll area needed; without this a body with no limit would stay
  // capped.
  setMaximumHeight(QWIDGETSIZE_MAX);
  if (_f.collapsed) {
    updateGeometry();
    return;
  }
  _body = new QWidget();
  _body->setObjectName(QStringLiteral("symbol-info-body"));
  auto* bl = new QVBoxLayout(_body);
  bl->setContentsMargins(kSide, 0, kSide, 0);
  bl->setSpacing(0);
  _range = new RangePart(_f, _body);
  bl->addWidget(_range);
  bl->addSpacing(8);
  for (const QkInfoLine& line : _f.lines) {
    _lineRows << new LineRow(line, _body);
    bl->addWidget(_lineRows.last());
  }
  for (int i = 0; i < _f.notes.size(); ++i) {
    bl->addSpacing(4);
    auto* n = new NoteText(_f.notes[i], _body);
    n->setObjectName(QStringLiteral("symbol-info-note-%1").arg(i));
    _noteTexts << n;
    bl->addWidget(n);
  }
  _spec = new QkInfoHit(5, _body);
  _spec->setObjectName(QStringLiteral("symbol-info-spec"));
  setSpecLabel();
  const QkTextStyle specStyle = kit::ui(11.5, 600);
  // The style is copied into the builder, since the local ends with this method. The label is read
  // from the fields at paint time, so an update in place shows the new text.
  _spec->setBuilder([this, specStyle](QPainter& p, const QRectF& box, bool hovered) {
    const QkColorTokens& t = QkStyleContext::qk(this);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(hovered ? t.surfaceRaised : t.surface));
    p.drawRoundedRect(box, 5, 5);
    specStyle.drawIn(p, box.adjusted(5, 8, -5, -8), _f.specLabel,
                     t.color(hovered ? QkColorRole::textPrimary : QkColorRole::accentText),
                     Qt::AlignLeft);
  });
  _spec->setOnTap([this] {
    if (_f.onSpec) _f.onSpec();
  });
  bl->addWidget(_spec, 0, Qt::AlignLeft);

  // The body's size, reported with the title bar and border added.
  auto report = [this](QSizeF s) {
    // A body 150 high is reported as 179.
    if (_f.onHeight) _f.onHeight(s.height() + 29);
  };
  if (_f.maxHeight) {
    _scroll = new QScrollArea();
    _scroll->setObjectName(QStringLiteral("symbol-info-scroll"));
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->viewport()->setAutoFillBackground(false);
    _reporter = new SizeReporter(report);
    _reporter->setChild(_body);
    _scroll->setWidget(_reporter);
    new QkScrollThumb(Qt::Vertical, _scroll->verticalScrollBar(), _scroll);
    // The bar is hidden but still holds the scroll range and position, which the thumb is given to
    // work with.
    _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _bodyHost = _scroll;
    setMaximumHeight(int(*_f.maxHeight));
    fitScroll();
  } else {
    _reporter = new SizeReporter(report);
    _reporter->setChild(_body);
    _bodyHost = _reporter;
  }
  _layout->addWidget(_bodyHost);
  _bodyHost->show();
  fitScroll();
  updateGeometry();
}

// Fixes the scroll area's height to the smaller of what the body needs and what the limit leaves.
// Does nothing without a limit or a body.
void QkSymbolInfo::fitScroll() {
  if (!_scroll || !_body || !_f.maxHeight) return;
  // Only the height the body needs at this width, the block at most maxHeight.
  const int w = width() > 0 ? width() : sizeHint().width();
  QLayout* l = _body->layout();
  // Notes wrap, so a narrower block needs more height; this is why each resize comes through here.
  const int need = l->hasHeightForWidth() ? l->totalHeightForWidth(w) : l->totalSizeHint().height();
  // A limit of 200 leaves 171: a body of 150 gets 150, one of 300 gets 171 and scrolls. Limits
  // below 29 leave 0.
  const int room = std::max(0, int(*_f.maxHeight) - 29);
  const int h = std::min(need, room);
  // Since resizeEvent calls this method, setting an unchanged height is skipped so that layout and
  // resize do not keep setting each other off.
  if (_scroll->height() != h || _scroll->minimumHeight() != h) {
    _scroll->setFixedHeight(h);
    updateGeometry();
  }
  // The thumb is a child of the scroll area outside any layout, so it has to be placed by hand
  // after the height is set.
  if (auto* thumb = _scroll->findChild<QkScrollThumb*>()) thumb->setGeometry(QkScrollThumb::stripFor(Qt::Vertical, _scroll->rect()));
}

void QkSymbolInfo::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  fitScroll();
}

// Collapsed this is 29. With a scroll area its fitted height counts, not its own hint, so 171
// gives 200.
QSize QkSymbolInfo::sizeHint() const {
  int h = 1 + kTitleHeight;
  if (_bodyHost) h += _scroll ? _scroll->height() : _bodyHost->sizeHint().height();
  if (_f.maxHeight) h = std::min(h, int(*_f.maxHeight));
  return {240, h};
}

// The minimum height equals the hint, so a layout cannot squeeze the block below its content.
QSize QkSymbolInfo::minimumSizeHint() const { return {120, sizeHint().height()}; }

void QkSymbolInfo::paintEvent(QPaintEvent*) {
  const QkColorTokens& t = QkStyleContext::qk(this);
  QPainter p(this);
  p.fillRect(rect(), t.color(QkColorRole::surface));
  // Fills the 1 px the layout's top margin keeps free of children.
  p.fillRect(QRect(0, 0, width(), 1), t.color(QkColorRole::divider));
}

}  // namespace qk
