/*
 * Builds the bar for the chart's selected drawing: a row of buttons with at most one popover below
 * it. setState() brings in the tools state, drawing() decides whether there is anything to show,
 * and rebuild() throws the old widgets away and makes new ones. The cells keep copies of the
 * drawing taken at build time, so a new value shows only after another rebuild. A click sends a
 * changed copy or an id out through the actions and leaves _state alone. Opening and closing a
 * popover touches only _popover and _popoverFor, then rebuilds from the event loop.
 */
#include "chart/tile/drawing_bar.h"

#include <QGraphicsDropShadowEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

#include "chart/chart_texts.h"
#include "chart/tile/chart_bar_plan.h"
#include "chart/tile/drawing_glyphs.h"
#include "chart/tile/drawing_strip.h"
#include "qk_ui/l10n/live_texts.h"
#include "qk_ui/theme/qk_fonts.h"
#include "qk_ui/theme/qk_style_context.h"
#include "qk_ui/theme/qk_text.h"

namespace qk {

namespace {

// A keyed mark over a part a cell paints itself: it draws nothing and lets
// every pointer event through.
QWidget* partMark(QWidget* cell, const QString& key, const QRectF& at) {
  auto* mark = new QWidget(cell);
  mark->setObjectName(key);
  mark->setAttribute(Qt::WA_TransparentForMouseEvents);
  mark->setGeometry(qRound(at.x()), qRound(at.y()), qRound(at.width()), qRound(at.height()));
  return mark;
}


constexpr char32_t kEyeOff = 0xF29D;  // eye-off
constexpr char32_t kPencil = 0xF43D;  // pencil

// Replaces the alpha the colour already has; it does not multiply the two.
QColor alpha(QRgb c, double a) {
  QColor q = QColor::fromRgba(c);
  q.setAlphaF(a);
  return q;
}

// A pressable area painted by `paint`; tooltip and accessible name follow
// the language.
class Cell : public QAbstractButton {
 public:
  using Paint = std::function<void(QPainter&, const Cell&)>;
  // `paint` must not be empty, since paintEvent() calls it unchecked; an empty `action` just makes
  // the click do nothing.
  Cell(const QString& key, ChartText tip, QSize size, Paint paint, std::function<void()> action, QWidget* parent)
      : QAbstractButton(parent), _paint(std::move(paint)) {
    setObjectName(key);
    // The update() matters for cells that draw their accessible name as the label, as the More
    // rows do: a new name alone does not repaint them.
    qkBindTexts(this, [this, tip = std::move(tip)](const AppLocalizations& l) {
      setToolTip(tip(l));
      setAccessibleName(tip(l));
      update();
    });
    setFixedSize(size);
    setCursor(Qt::PointingHandCursor);
    // Tab reaches the cell, but a mouse click does not move the keyboard focus to it.
    setFocusPolicy(Qt::TabFocus);
    // Makes Qt repaint on enter and leave; without it the paint functions that read hovered()
    // would show an old hover state.
    setAttribute(Qt::WA_Hover);
    connect(this, &QAbstractButton::clicked, this, [action] { if (action) action(); });
  }
  bool hovered() const { return underMouse(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    _paint(p, *this);
  }

 private:
  Paint _paint;
};

// Paints filled discs from the largest to the smallest, so each leaves only a band of the one
// before visible. The ring is 2 px wide: diameter 24 with a ring and a 2 px outline gives radii
// 16, 14 and 12. Without a ring the outline sits directly against the dot.
void paintDot(QPainter& p, QPointF c, double diameter, QColor fill, std::optional<QColor> ring,
              std::optional<QColor> outline, double outlineWidth) {
  const double r = diameter / 2;
  p.setPen(Qt::NoPen);
  if (outline) {
    p.setBrush(*outline);
    p.drawEllipse(c, r + (ring ? 2 : 0) + outlineWidth, r + (ring ? 2 : 0) + outlineWidth);
  }
  if (ring) {
    p.setBrush(*ring);
    p.drawEllipse(c, r + 2, r + 2);
  }
  p.setBrush(fill);
  p.drawEllipse(c, r, r);
}

// Fills a rectangle instead of stroking a line, so fractions count: 1.5 thick around y 16 covers
// 15.25 to 16.75.
void paintWidthLine(QPainter& p, QPointF centre, double length, double thickness, QColor colour) {
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  p.drawRoundedRect(QRectF(centre.x() - length / 2, centre.y() - thickness / 2, length, thickness), 2, 2);
}

// The bar's body and popovers: raised (dark) or surface (light), radius 10.
class Pill : public QWidget {
 public:
  // The shadow colour is read once, here, while paintEvent() reads the theme each time. A theme
  // change therefore needs a new Pill, which the bar's rebuild() provides.
  explicit Pill(QWidget* parent) : QWidget(parent) {
    const auto& qk = QkStyleContext::qk(parent);
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(QColor::fromRgba(qk.brightness == QkBrightness::dark ? 0x59000000 : 0x1F101828));
    shadow->setOffset(0, 4);
    shadow->setBlurRadius(12);
    setGraphicsEffect(shadow);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto& qk = QkStyleContext::qk(this);
    QPainterPath path;
    // The half pixel inset puts the 1 px border's centre line on pixel centres, so it stays sharp
    // and inside the widget.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    p.fillPath(path, QColor::fromRgba(qk.brightness == QkBrightness::dark ? qk.surfaceRaised : qk.surface));
    p.setPen(QPen(QColor::fromRgba(qk.divider), 1));
    p.drawPath(path);
  }
};

}  // namespace

// The order is the order of the cells in the colour popover, four to a row. The names are also
// what a drawing's `color` holds and what the lookups below take as keys.
const QStringList& drawingColourNames() {
  static const QStringList names{"accent", "text", "red", "green", "orange", "yellow", "purple", "teal"};
  return names;
}

// Gives nothing for "accent" and "text", which come from the theme tokens, and nothing for an
// unknown name; drawingColourOf() settles those cases.
std::optional<QRgb> drawingPalette(QkBrightness b, const QString& name) {
  const bool dark = b == QkBrightness::dark;
  if (name == "red") return 0xFFE5484D;
  if (name == "green") return dark ? 0xFF30A46C : 0xFF1F8A57;
  if (name == "orange") return dark ? 0xFFF76B15 : 0xFFD4540A;
  if (name == "yellow") return dark ? 0xFFFFC53D : 0xFFB88100;
  if (name == "purple") return 0xFF8E4EC6;
  if (name == "teal") return dark ? 0xFF12A594 : 0xFF0E8F80;
  return std::nullopt;
}

// The table holds pointers to the text getters, not texts, so one static table serves every
// language. `*it` is the getter and `l.*` calls it on the given texts. An unknown name comes back
// as it is.
QString drawingColourName(const AppLocalizations& l, const QString& name) {
  using Text = QString (AppLocalizations::*)() const;
  static const QHash<QString, Text> names{
      {"accent", &AppLocalizations::chartColourAccent}, {"text", &AppLocalizations::chartColourText},
      {"red", &AppLocalizations::chartColourRed},       {"green", &AppLocalizations::chartColourGreen},
      {"orange", &AppLocalizations::chartColourOrange}, {"yellow", &AppLocalizations::chartColourYellow},
      {"purple", &AppLocalizations::chartColourPurple}, {"teal", &AppLocalizations::chartColourTeal}};
  const auto it = names.constFind(name);
  return it == names.constEnd() ? name : (l.**it)();
}

// Whatever is neither "text" nor in the palette becomes the accent colour, so an unknown name
// still draws.
QRgb drawingColourOf(const QString& name, const QkColorTokens& tokens) {
  if (name == "text") return tokens.textPrimary;
  if (auto c = drawingPalette(tokens.brightness, name)) return *c;
  return tokens.accentText;
}

DrawingBar::DrawingBar(ChartToolsState state, DrawingBarActions actions, QWidget* parent)
    : QWidget(parent), _state(std::move(state)), _actions(std::move(actions)) {
  setObjectName(QStringLiteral("chart-drawing-bar"));
  auto* lay = new QVBoxLayout(this);
  // The shadow blurs by 12 px and sits 4 px lower, so it needs 12 at the sides and 12 + 4 = 16
  // below.
  lay->setContentsMargins(12, 0, 12, 16);  // room for the shadow
  // Ties the bar's size to its layout, so it grows and shrinks with the popover.
  lay->setSizeConstraint(QLayout::SetFixedSize);
  qkBindTexts(this, [this](const AppLocalizations& l) { setAccessibleName(l.chartSelectedDrawing()); });
  qkOnThemeChange(this, [this] { rebuild(); });
  rebuild();
}

// The remembered popover is kept: if the same drawing is still selected it stays open, and after a
// drag, which hides the bar, it comes back.
void DrawingBar::setState(ChartToolsState state) {
  _state = std::move(state);
  rebuild();
}

// Returns a copy of the drawing the bar is for. It is empty when nothing is selected, all drawings
// are hidden, one is being dragged, the id is not in the list, or the drawing itself is hidden.
std::optional<ChartDrawing> DrawingBar::drawing() const {
  if (!_state.selectedDrawingId || _state.drawingsHidden || _state.draggingDrawing) return std::nullopt;
  for (const ChartDrawing& d : _state.drawings)
    if (d.id == *_state.selectedDrawingId && !d.hidden) return d;
  return std::nullopt;
}

// A popover counts only for the drawing it was opened on. Selecting another drawing hides it
// without clearing the stored choice.
std::optional<DrawingBar::Popover> DrawingBar::shownPopover() const {
  const auto d = drawing();
  if (!d || !_popover || _popoverFor != d->id) return std::nullopt;
  return _popover;
}

QSize DrawingBar::sizeHint() const { return layout()->sizeHint(); }

// A second press on the same button closes its popover; a press on another button switches
// straight to that one.
void DrawingBar::toggle(Popover p, const QString& id) {
  if (_popover == p && _popoverFor == id) {
    close();
    return;
  }
  _popover = p;
  _popoverFor = id;
  // The press comes from a cell inside _body, which rebuild() deletes, so the rebuild waits until
  // the click has been handled. With `this` as the context, the call is dropped if the bar is
  // destroyed first.
  QTimer::singleShot(0, this, [this] { rebuild(); });
}

// Closes the popover, not the bar: it hides QWidget::close(). The rebuild is deferred for the same
// reason as in toggle().
void DrawingBar::close() {
  _popover.reset();
  _popoverFor.reset();
  QTimer::singleShot(0, this, [this] { rebuild(); });
}

void DrawingBar::rebuild() {
  delete _body;
  // Must be cleared before the early return below, or the next rebuild would delete the same body
  // twice.
  _body = nullptr;
  const auto d = drawing();
  if (!d) {
    hide();
    return;
  }
  _body = new QWidget(this);
  auto* column = new QVBoxLayout(_body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  column->setSizeConstraint(QLayout::SetFixedSize);
  column->addWidget(pill(_body, *d), 0, Qt::AlignLeft);
  if (const auto p = shownPopover()) {
    QWidget* pop = *p == Popover::colour  ? colourPopover(_body, *d)
                   : *p == Popover::width ? widthPopover(_body, *d)
                                          : morePopover(_body, *d);
    auto* row = new QHBoxLayout;
    // Moves the width popover roughly under its button, which starts at 44: the pill's margin of 4
    // plus the 40 px colour cell. The other two popovers start at the pill's left edge.
    row->setContentsMargins(*p == Popover::width ? 40 : 0, 0, 0, 0);
    row->addWidget(pop);
    row->addStretch(1);
    column->addLayout(row);
  }
  layout()->addWidget(_body);
  show();
  // The inner layout goes first, so that the outer one and adjustSize() work from the body's new
  // size.
  _body->layout()->activate();
  layout()->activate();
  adjustSize();
}

QWidget* DrawingBar::pill(QWidget* parent, const ChartDrawing& d) {
  auto* body = new Pill(parent);
  body->setObjectName(QStringLiteral("chart-drawing-bar-pill"));
  // Leaves 32 px for the cells between the 4 px margins.
  body->setFixedHeight(40);
  auto* row = new QHBoxLayout(body);
  row->setContentsMargins(4, 4, 4, 4);
  row->setSpacing(0);
  const auto shown = shownPopover();
  // Makes a button's paint function: background first, then the symbol `sym`. Locked takes
  // precedence over pressed, and a destructive button changes colour only while hovered or held
  // down. Everything is captured by value because the result outlives this call.
  auto buttonPaint = [](bool pressed, bool locked, bool destructive, std::function<void(QPainter&, QColor, QRectF)> sym) {
    return [=](QPainter& p, const Cell& c) {
      const auto& t = QkStyleContext::qk(&c);
      QColor fg = QColor::fromRgba(locked ? t.accentText : t.textPrimary);
      if (destructive && (c.hovered() || c.isDown())) fg = QColor::fromRgba(t.sell);
      std::optional<QColor> bg;
      if (locked) bg = alpha(t.accentText, 0.12);
      else if (pressed) bg = alpha(t.textPrimary, 0.07);
      if (bg) {
        p.setPen(Qt::NoPen);
        p.setBrush(*bg);
        p.drawRoundedRect(QRectF(c.rect()), 8, 8);
      }
      sym(p, fg, QRectF(c.rect()));
    };
  };
  const QString id = d.id;
  const QString colour = d.color.value_or("accent");
  row->addWidget(new Cell(
      "chart-drawing-bar-colour", [](const AppLocalizations& l) { return l.chartColour(); }, {40, 32},
      buttonPaint(shown == Popover::colour, false, false,
                  [colour, this](QPainter& p, QColor, QRectF r) {
                    const auto& t = QkStyleContext::qk(this);
                    paintDot(p, r.center(), 16, QColor::fromRgba(drawingColourOf(colour, t)),
                             QColor::fromRgba(t.brightness == QkBrightness::dark ? t.surfaceRaised : t.surface),
                             QColor::fromRgba(t.borderStrong), 1.5);
                  }),
      [this, id] { toggle(Popover::colour, id); }, body));
  // A drawing without a width is shown as 1.5, which lies between the popover's whole steps, so no
  // row is checked there.
  const double width = d.width ? double(*d.width) : 1.5;
  auto* widthButton = new Cell("chart-drawing-bar-width", [](const AppLocalizations& l) { return l.chartThickness(); }, {40, 32},
                               buttonPaint(shown == Popover::width, false, false,
                                           [width](QPainter& p, QColor fg, QRectF r) {
                                             paintWidthLine(p, r.center(), 18, width, fg);
                                           }),
                               [this, id] { toggle(Popover::width, id); }, body);
  // Carries the exact thickness, which the mark below loses to rounding.
  widthButton->setProperty("lineThickness", width);
  // Follows the line painted above: the cell is 40 by 32, so its centre is (20, 16) and the 18 px
  // line starts at x 11.
  partMark(widthButton, QStringLiteral("chart-drawing-bar-width-glyph"),
           QRectF(20 - 9, 16 - width / 2, 18, width));
  row->addWidget(widthButton);
  row->addWidget(drawingDivider(body, 4));
  // The click sends the whole drawing with only the lock flipped. The copy is made now, so the
  // button flips back only after a rebuild with the new state.
  ChartDrawing lockedFlip = d;
  lockedFlip.locked = !d.locked;
  row->addWidget(new Cell("chart-drawing-bar-lock",
                          [locked = d.locked](const AppLocalizations& l) { return locked ? l.chartUnlock() : l.chartLock(); },
                          {40, 32},
                          buttonPaint(false, d.locked, false,
                                      [](QPainter& p, QColor fg, QRectF r) {
                                        paintDrawingGlyph(p, QRectF(r.center() - QPointF(10, 10), QSizeF(20, 20)),
                                                          DrawingGlyphKind::lock, fg);
                                      }),
                          [this, lockedFlip] { if (_actions.updateDrawing) _actions.updateDrawing(lockedFlip); },
                          body));
  row->addWidget(new Cell("chart-drawing-bar-delete", [](const AppLocalizations& l) { return l.chartDelete(); }, {40, 32},
                          buttonPaint(false, false, true,
                                      [](QPainter& p, QColor fg, QRectF r) {
                                        paintDrawingGlyph(p, QRectF(r.center() - QPointF(10, 10), QSizeF(20, 20)),
                                                          DrawingGlyphKind::trash, fg);
                                      }),
                          [this, id] { if (_actions.removeDrawing) _actions.removeDrawing(id); }, body));
  row->addWidget(drawingDivider(body, 4));
  row->addWidget(new Cell("chart-drawing-bar-more", [](const AppLocalizations& l) { return l.chartMore(); }, {40, 32},
                          buttonPaint(shown == Popover::more, false, false,
                                      [](QPainter& p, QColor fg, QRectF r) {
                                        paintDrawingGlyph(p, QRectF(r.center() - QPointF(10, 10), QSizeF(20, 20)),
                                                          DrawingGlyphKind::dots, fg);
                                      }),
                          [this, id] { toggle(Popover::more, id); }, body));
  return body;
}

QWidget* DrawingBar::colourPopover(QWidget* parent, const ChartDrawing& d) {
  auto* pop = new Pill(parent);
  pop->setObjectName(QStringLiteral("chart-drawing-bar-colour-popover"));
  // Exactly four cells and the margins: 4 × 36 + 2 × 8.
  pop->setFixedWidth(160);
  auto* grid = new QGridLayout(pop);
  grid->setContentsMargins(8, 8, 8, 8);
  grid->setSpacing(0);
  const QString chosen = d.color.value_or("accent");
  int i = 0;
  for (const QString& name : drawingColourNames()) {
    ChartDrawing next = d;
    next.color = name;
    const bool selected = name == chosen;
    auto* cell = new Cell(
        "chart-drawing-bar-colour-" + name, [name](const AppLocalizations& l) { return drawingColourName(l, name); },
        {36, 36},
        [name, selected](QPainter& p, const Cell& c) {
          const auto& t = QkStyleContext::qk(&c);
          if (c.isDown()) {
            p.setPen(Qt::NoPen);
            p.setBrush(alpha(t.textPrimary, 0.07));
            p.drawEllipse(QRectF(c.rect()));
          }
          std::optional<QColor> ring, outline;
          // The ring has the popover's own background colour, so it looks like a gap between the
          // dot and the outline.
          if (selected) {
            ring = QColor::fromRgba(t.brightness == QkBrightness::dark ? t.surfaceRaised : t.surface);
            outline = QColor::fromRgba(t.textPrimary);
          }
          paintDot(p, QRectF(c.rect()).center(), 24, QColor::fromRgba(drawingColourOf(name, t)), ring, outline, 2);
        },
        [this, next] {
          // The change goes out first; the rebuild that close() schedules then draws from what
          // _state holds by that time.
          if (_actions.updateDrawing) _actions.updateDrawing(next);
          close();
        },
        pop);
    // A click toggles the checked flag by itself, but painting uses `selected`, so the picture
    // changes only with the rebuild.
    cell->setCheckable(true);
    cell->setChecked(selected);
    // Covers the dot alone, without the ring and outline of the chosen colour.
    partMark(cell, "chart-drawing-bar-colour-dot-" + name, QRectF(18 - 12, 18 - 12, 24, 24));
    // "yellow" has index 5 and lands in row 1, column 1.
    grid->addWidget(cell, i / 4, i % 4);
    ++i;
  }
  return pop;
}

QWidget* DrawingBar::widthPopover(QWidget* parent, const ChartDrawing& d) {
  auto* pop = new Pill(parent);
  pop->setObjectName(QStringLiteral("chart-drawing-bar-width-popover"));
  pop->setFixedWidth(132);
  auto* column = new QVBoxLayout(pop);
  column->setContentsMargins(6, 6, 6, 6);
  column->setSpacing(0);
  for (int w = 1; w <= 4; ++w) {
    ChartDrawing next = d;
    next.width = w;
    // Needs a stored width equal to `w`; the 1.5 the pill falls back to is not considered here.
    const bool selected = d.width && *d.width == w;
    auto* row = new Cell(
        QStringLiteral("chart-drawing-bar-width-%1").arg(w),
        [w](const AppLocalizations& l) { return l.chartThicknessOf(w); },
        {120, 36},
        [w, selected](QPainter& p, const Cell& c) {
          const auto& t = QkStyleContext::qk(&c);
          if (selected) {
            p.setPen(Qt::NoPen);
            p.setBrush(alpha(t.textPrimary, 0.07));
            p.drawRoundedRect(QRectF(c.rect()), 6, 6);
          }
          // The line runs from x 10 to 74 and the check from 94 to 110 in the 120 px row. The
          // marks below repeat these numbers, so change them together.
          paintWidthLine(p, QPointF(10 + 32, 18), 64, w, QColor::fromRgba(t.textPrimary));
          if (selected)
            paintDrawingGlyph(p, QRectF(c.width() - 10 - 16, 10, 16, 16), DrawingGlyphKind::check,
                              QColor::fromRgba(t.accentText), 2);
        },
        [this, next] {
          if (_actions.updateDrawing) _actions.updateDrawing(next);
          close();
        },
        pop);
    row->setCheckable(true);
    row->setChecked(selected);
    partMark(row, QStringLiteral("chart-drawing-bar-width-line-%1").arg(w), QRectF(10, 18 - w / 2.0, 64, w));
    if (selected)
      partMark(row, QStringLiteral("chart-drawing-bar-width-check-%1").arg(w), QRectF(120 - 10 - 16, 10, 16, 16));
    column->addWidget(row);
  }
  return pop;
}

QWidget* DrawingBar::morePopover(QWidget* parent, const ChartDrawing& d) {
  auto* pop = new Pill(parent);
  pop->setObjectName(QStringLiteral("chart-drawing-bar-more-popover"));
  auto* column = new QVBoxLayout(pop);
  column->setContentsMargins(0, 4, 0, 4);
  column->setSpacing(0);
  // `label` is a function because it is used twice: to measure the row, and by the cell to follow
  // the language.
  struct Item {
    QString key;
    ChartText label;
    char32_t icon;
    std::function<void()> action;
  };
  QList<Item> items;
  const QString id = d.id;
  items.append({"chart-drawing-bar-copy", [](const AppLocalizations& l) { return l.chartCopy(); }, QkGlyph::copy,
                [this, id] { if (_actions.copyDrawing) _actions.copyDrawing(id); }});
  // Once this copy is back in _state, drawing() finds nothing to show and the bar disappears.
  ChartDrawing hidden = d;
  hidden.hidden = true;
  items.append({"chart-drawing-bar-hide", [](const AppLocalizations& l) { return l.chartHide(); }, kEyeOff,
                [this, hidden] { if (_actions.updateDrawing) _actions.updateDrawing(hidden); }});
  if (d.name == QLatin1String("qkText")) {
    items.append({"chart-drawing-bar-edit-text", [](const AppLocalizations& l) { return l.chartEditText(); }, kPencil, [this, d] {
                    // The answer may arrive after the bar is gone, so `life` is tested before
                    // `this` is used. A missing text changes nothing. The edit starts from the
                    // drawing as it was when the popover was built.
                    auto done = [this, life = _life.token(), d](std::optional<QString> text) {
                      if (!life || !text) return;
                      ChartDrawing edited = d;
                      edited.text = *text;
                      if (_actions.updateDrawing) _actions.updateDrawing(edited);
                    };
                    if (_actions.askText) _actions.askText(this, d.text, done);
                    else askDrawingText(this, d.text, true, done);
                  }});
  }
  const QkTextStyle label = QkText::ui(14);
  double widest = 160;
  const AppLocalizations& l = textsAt(this);
  // All rows share the widest one's width: margin 12, icon 18, gap 10, the label, margin 12, and
  // at least 160. A label of 130.4 gives 182.4, rounded up to 183 so that it is not cut; one of
  // 100 gives 152 and stays at 160.
  for (const Item& it : items) widest = std::max(widest, 12 + 18 + 10 + label.width(it.label(l)) + 12);
  for (const Item& it : items) {
    auto* cell = new Cell(
        it.key, it.label, {int(std::ceil(widest)), 40},
        [it, label](QPainter& p, const Cell& c) {
          const auto& t = QkStyleContext::qk(&c);
          if (c.isDown() || c.hovered()) p.fillRect(c.rect(), alpha(t.textPrimary, 0.07));
          qkDrawIcon(p, QRectF(12, 11, 18, 18), it.icon, 18, QColor::fromRgba(t.textSecondary));
          // The label starts at 12 + 18 + 10 = 40, and the 52 taken off the width also keeps the
          // right margin. The text is the accessible name, so it follows the language.
          label.drawIn(p, QRectF(40, 0, c.width() - 52, c.height()), c.accessibleName(), QColor::fromRgba(t.textPrimary),
                       Qt::AlignLeft);
        },
        [this, action = it.action] {
          // Forgets the popover before the action runs, so a setState() that the action leads to
          // already builds the bar without it. The cell outlasts this call, because close() only
          // schedules the rebuild.
          close();
          if (action) action();
        },
        pop);
    column->addWidget(cell);
  }
  return pop;
}

}  // namespace qk
