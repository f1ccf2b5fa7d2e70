/*
 * Shows the row of drawing tools over a chart, with fades at the ends that can still scroll, and
 * asks for the text of a text drawing. The strip is a picture of one tools state: a new state, a
 * theme change or a crossing of the width limit throws the row away and builds it again, so the
 * buttons carry no state to update. Clicks leave through the action callbacks, and the strip
 * changes only when the owner hands back a new state. Rebuilds caused by a resize or a theme
 * change wait for the next turn of the event loop.
 */
#include "chart/tile/drawing_strip.h"
#include "chart/tile/selectable_button.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "chart/chart_texts.h"
#include "chart/tile/chart_bar_plan.h"
#include "chart/tile/drawing_labels.h"
#include "qk_ui/components/qk_button.h"
#include "qk_ui/components/qk_field_parts.h"
#include "qk_ui/components/qk_text_view.h"
#include "qk_ui/components/qk_routes.h"
#include "qk_ui/components/qk_text_input.h"
#include "qk_ui/l10n/live_texts.h"
#include "qk_ui/theme/qk_fonts.h"
#include "qk_ui/theme/qk_style_context.h"
#include "qk_ui/theme/qk_text.h"

namespace qk {

namespace {

// One fade: the surface colour at 90 % at its edge, clear inward.
class Fade : public QWidget {
 public:
  Fade(bool start, QWidget* parent) : QWidget(parent), _start(start) {
    setObjectName(start ? QStringLiteral("chart-drawing-fade-start") : QStringLiteral("chart-drawing-fade-end"));
    // The fade lies over the buttons, so clicks must pass through to the one beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    QColor c = QkStyleContext::color(this, QkColorRole::surface);
    // The clear end keeps the surface colour and drops only its alpha, so the fade doesn't shift
    // towards another tint on the way.
    QColor clear = c;
    c.setAlphaF(0.9);
    clear.setAlphaF(0);
    // The start is on the left in a left-to-right layout and on the right in a right-to-left one;
    // the gradient then runs from that edge inward.
    const bool leftEdge = _start != (layoutDirection() == Qt::RightToLeft);
    QLinearGradient g(leftEdge ? 0 : width(), 0, leftEdge ? width() : 0, 0);
    g.setColorAt(0, c);
    g.setColorAt(1, clear);
    p.fillRect(rect(), g);
  }

 private:
  bool _start;
};

}  // namespace

// ---- askDrawingText ----

void askDrawingText(QWidget* context, const std::optional<QString>& initial, bool save,
                    std::function<void(std::optional<QString>)> done) {
  // The builder copies what it uses, so it doesn't depend on the caller's `initial` staying alive.
  QkRoute* route = showQkDialog(context, [=](QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("chart-drawing-text-dialog"));
    box->setMinimumWidth(320);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(20, 20, 20, 16);
    column->setSpacing(14);
    auto* title = new QLabel(box);
    qkBindText(title, [](const AppLocalizations& l) { return l.chartTextOnChart(); });
    title->setTextFormat(Qt::PlainText);
    title->setFont(QkText::ui(16, {.weight = 600}).font);
    column->addWidget(title);
    QkTextInputSpec spec;
    spec.label = textsAt(box).chartTextField();
    spec.fieldKey = QStringLiteral("chart-drawing-text-field");
    auto* field = new QkTextInput(spec, box);
    field->setText(initial.value_or(QString()));
    // The label was set once from the texts in force at creation; this binding renews it and the
    // accessible name when the language changes.
    qkBindTexts(field, [field](const AppLocalizations& l) {
      if (auto* label = field->findChild<QkFieldLabel*>()) label->text()->setText(l.chartTextField());
      field->lineEdit()->setAccessibleName(l.chartTextField());
    });
    column->addWidget(field);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QkButton(QString(), QkButtonVariant::secondary, box);
    qkBindTexts(cancel, [cancel](const AppLocalizations& l) { cancel->setLabel(l.chartCancel()); });
    cancel->setObjectName(QStringLiteral("chart-drawing-text-cancel"));
    auto* ok = new QkButton(QString(), QkButtonVariant::primary, box);
    qkBindTexts(ok, [ok, save](const AppLocalizations& l) { ok->setLabel(save ? l.chartSave() : l.chartPlace()); });
    ok->setObjectName(QStringLiteral("chart-drawing-text-ok"));
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    column->addLayout(buttons);
    // Closing without a value is what marks a cancel; confirming closes with the trimmed text, by
    // button or by Return.
    cancel->setOnPressed([box] { popOwnRoute(box); });
    auto confirm = [box, field] { popOwnRoute(box, QVariant(field->text().trimmed())); };
    ok->setOnPressed(confirm);
    QObject::connect(field->lineEdit(), &QLineEdit::returnPressed, box, confirm);
    // Focus waits for the next turn of the event loop, when this builder has returned its box.
    QTimer::singleShot(0, field->lineEdit(), [e = QPointer<QLineEdit>(field->lineEdit())] {
      if (e) e->setFocus(Qt::OtherFocusReason);
    });
    return box;
  });
  route->onClosed([done](std::optional<QVariant> result) {
    // A cancel and a blank entry end alike: "  high " arrives as "high", while three spaces trim
    // to nothing and give no text. `done` is told in either case.
    std::optional<QString> text;
    if (result && !result->toString().isEmpty()) text = result->toString();
    if (done) done(text);
  });
}

// ---- EdgeFades ----

EdgeFades::EdgeFades(QScrollArea* row, QWidget* parent) : QWidget(parent), _row(row) {
  setObjectName(QStringLiteral("chart-drawing-fades"));
  auto* lay = new QHBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  // The row becomes a child of this widget, so deleting the fades also deletes the scroll area and
  // its buttons.
  row->setParent(this);
  lay->addWidget(row);
  _startFade = new Fade(true, this);
  _endFade = new Fade(false, this);
  _startFade->hide();
  _endFade->hide();
  QScrollBar* bar = row->horizontalScrollBar();
  // Scrolling moves the value, while a resize or new content moves the range; either can change
  // which ends have hidden buttons.
  connect(bar, &QScrollBar::valueChanged, this, [this] { recompute(); });
  connect(bar, &QScrollBar::rangeChanged, this, [this] { recompute(); });
  row->viewport()->installEventFilter(this);
}

void EdgeFades::resizeEvent(QResizeEvent*) { recompute(); }

bool EdgeFades::eventFilter(QObject* watched, QEvent* event) {
  // The filter sees the resize before the viewport has handled it, so the scroll range may still
  // be the old one. The measuring therefore waits for the next turn of the event loop.
  if (watched == _row->viewport() && event->type() == QEvent::Resize)
    QTimer::singleShot(0, this, [this] { recompute(); });
  return QWidget::eventFilter(watched, event);
}

void EdgeFades::recompute() {
  QScrollBar* bar = _row->horizontalScrollBar();
  // Measures what lies hidden before and after the visible part. With a range of 0 to 100 and the
  // value at 0, that is 0 and 100, so only the end fade shows; at 40 both do.
  const double before = std::max(0, bar->value() - bar->minimum());
  const double after = std::max(0, bar->maximum() - bar->value());
  _start = before > 0.5;
  _end = after > 0.5;
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  const int w = 28;
  _startFade->setGeometry(rtl ? width() - w : 0, 0, w, height());
  _endFade->setGeometry(rtl ? 0 : width() - w, 0, w, height());
  _startFade->setVisible(_start);
  _endFade->setVisible(_end);
  // Both must lie above the scroll area, their sibling, or the buttons would cover them.
  _startFade->raise();
  _endFade->raise();
}

// ---- DrawingStripButton ----

DrawingStripButton::DrawingStripButton(const QString& tip, std::function<void()> action, bool selected, bool muted,
                                       bool touch, QWidget* parent)
    : QAbstractButton(parent), _selected(selected), _muted(muted), _touch(touch) {
  markSelectable(this, selected);
  setToolTip(tip);
  setAccessibleName(tip);
  // An empty action is how a caller asks for a disabled button; the strip relies on this for undo,
  // delete and the eye.
  setEnabled(bool(action));
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::TabFocus);
  if (action) connect(this, &QAbstractButton::clicked, this, [action] { action(); });
  // Touch buttons are 43 high because the strip is 44 and its layout keeps the last pixel for the
  // divider. sizeHint() repeats these sizes and has to change along with them.
  setFixedSize(touch ? QSize(44, 43) : QSize(40, 40));
}

QSize DrawingStripButton::sizeHint() const { return _touch ? QSize(44, 43) : QSize(40, 40); }

void DrawingStripButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const auto& qk = QkStyleContext::qk(this);
  // The marked square stays 40 x 40 in both modes; in a 44 x 43 touch button it is inset by 2 and
  // 1.5 px, and the rest is extra room to hit.
  const QRectF square(QPointF((width() - 40) / 2.0, (height() - 40) / 2.0), QSizeF(40, 40));
  // The first match wins: disabled beats selected, and selected beats muted, so a muted tool
  // button still lights up while its tool is being placed.
  QColor fg = QColor::fromRgba(!isEnabled() ? qk.textDisabled
                               : _selected  ? qk.accentText
                               : _muted     ? qk.textSecondary
                                            : qk.textPrimary);
  if (_selected) {
    QColor bg = QColor::fromRgba(qk.accentText);
    bg.setAlphaF(0.12);
    p.setPen(Qt::NoPen);
    p.setBrush(bg);
    p.drawRoundedRect(square, 8, 8);
  }
  if (hasFocus()) {
    p.setPen(QPen(QColor::fromRgba(qk.accentText), 2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(square.adjusted(1, 1, -1, -1), 8, 8);
  }
  const QRectF symbol(square.center() - QPointF(10, 10), QSizeF(20, 20));
  // The close icon comes before a tool and a tool before a glyph; with none set the button shows
  // no symbol.
  if (_close) qkDrawIcon(p, symbol, QkGlyph::close, 20, fg);
  else if (!_tool.isEmpty()) paintDrawingIcon(p, symbol, _tool, fg);
  else if (_glyph) paintDrawingGlyph(p, symbol, *_glyph, fg);
}

// ---- DrawingStrip ----

DrawingStrip::DrawingStrip(ChartToolsState state, DrawingStripActions actions, QWidget* parent)
    : QWidget(parent), _state(std::move(state)), _actions(std::move(actions)) {
  setObjectName(QStringLiteral("chart-drawing-strip"));
  setFixedHeight(44);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  auto* lay = new QHBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 1);
  qkBindTexts(this, [this](const AppLocalizations& l) { setAccessibleName(l.chartDrawingTools()); });
  // The strip is the timer's context, so a pending rebuild is dropped if the strip goes first.
  qkOnThemeChange(this, [this] { QTimer::singleShot(0, this, [this] { rebuild(); }); });
  rebuild();
}

void DrawingStrip::setState(ChartToolsState state) {
  _state = std::move(state);
  rebuild();
}

void DrawingStrip::resizeEvent(QResizeEvent*) {
  // Rebuilds only when the width crosses the limit between touch and normal size. It is put off
  // because a rebuild deletes and adds child widgets, which should not happen in the middle of a
  // resize.
  if ((width() < kNormalFrom) != _touch) QTimer::singleShot(0, this, [this] { rebuild(); });
}

void DrawingStrip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const auto& qk = QkStyleContext::qk(this);
  p.fillRect(rect(), QColor::fromRgba(qk.surface));
  p.fillRect(QRect(0, height() - 1, width(), 1), QColor::fromRgba(qk.divider));
}

void DrawingStrip::onTool(const QString& tool) {
  // A copy, because a callback may lead to setState(), which replaces _state.
  const ChartToolsState built = _state;  // decided from the state the strip was built from
  // A click on the tool being placed works as a toggle and cancels it.
  if (built.placing && *built.placing == tool) {
    if (_actions.cancelDrawing) _actions.cancelDrawing();
    return;
  }
  if (tool == QLatin1String("qkText")) {
    // The answer may come long after the click, so the closure holds its own copies and doesn't
    // touch the strip. Without a text nothing is drawn.
    auto draw = _actions.draw;
    auto then = [draw, tool](std::optional<QString> text) {
      if (text && draw) draw(tool, text);
    };
    if (_actions.askText) _actions.askText(this, then);
    else askDrawingText(this, std::nullopt, false, then);
    return;
  }
  if (_actions.draw) _actions.draw(tool, std::nullopt);
}

void DrawingStrip::rebuild() {
  // A width of 0, before the first layout, counts as normal size.
  _touch = width() > 0 && width() < kNormalFrom;
  // Takes the old scroll area, its content and the buttons along, since they are all below it in
  // the widget tree.
  delete _fades;
  // Made under the strip from the start, so the buttons' texts are those in
  // force here when they are bound.
  auto* scroll = new QScrollArea(this);
  // A click on a tool leaves the focus alone: the row itself is no stop.
  scroll->setFocusPolicy(Qt::NoFocus);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->viewport()->setAutoFillBackground(false);
  auto* content = new QWidget(scroll);
  auto* row = new QHBoxLayout(content);
  row->setContentsMargins(4, 0, 4, 0);
  row->setSpacing(0);
  // Holds the content at the row's full size, so a narrow strip scrolls instead of squeezing the
  // buttons.
  row->setSizeConstraint(QLayout::SetFixedSize);

  const ChartToolsState& s = _state;
  auto button = [&](const QString& key, ChartText tip, std::function<void()> action, bool selected, bool muted) {
    auto* b = new DrawingStripButton(QString(), std::move(action), selected, muted, _touch, content);
    b->setObjectName(key);
    bindChartTip(b, std::move(tip));
    row->addWidget(b);
    return b;
  };
  auto actionButtons = [&] {
    // Passing no action when nothing can be undone greys the button out.
    button(QStringLiteral("chart-drawing-undo"), [](const AppLocalizations& l) { return l.chartUndo(); },
           s.canUndo ? _actions.undoDrawing : nullptr, false, false)
        ->setGlyph(DrawingGlyphKind::undo);
    // A selected id counts only if its drawing is still in the list; otherwise the button stays
    // disabled and its tip asks for a selection.
    bool held = false;
    if (s.selectedDrawingId)
      for (const ChartDrawing& d : s.drawings) held = held || d.id == *s.selectedDrawingId;
    ChartText tip;
    std::function<void()> act;
    // Placing comes first: while a drawing is under way this button cancels it, even if another
    // drawing is selected.
    if (s.placing) {
      tip = [](const AppLocalizations& l) { return l.chartCancelDrawing(); };
      act = _actions.cancelDrawing;
    } else if (!held) {
      tip = [](const AppLocalizations& l) { return l.chartSelectDrawingToRemove(); };
    } else {
      tip = [](const AppLocalizations& l) { return l.chartDelete(); };
      // The id is copied into the action, so a click removes the drawing that was selected when
      // the row was built.
      const QString id = *s.selectedDrawingId;
      auto remove = _actions.removeDrawing;
      act = [remove, id] { if (remove) remove(id); };
    }
    button(QStringLiteral("chart-drawing-clear"), tip, act, false, false)->setGlyph(DrawingGlyphKind::trash);
    const bool hidden = s.drawingsHidden;
    std::function<void()> eye;
    // Stays usable with an empty list while the hide flag is on, so that the flag can still be
    // switched off.
    if (!s.drawings.isEmpty() || hidden) {
      auto set = _actions.setDrawingsHidden;
      eye = [set, hidden] { if (set) set(!hidden); };
    }
    button(QStringLiteral("chart-drawing-eye"),
           [hidden](const AppLocalizations& l) { return hidden ? l.chartShowAllDrawings() : l.chartHideAllDrawings(); },
           eye, hidden, false)
        ->setGlyph(hidden ? DrawingGlyphKind::eyeOff : DrawingGlyphKind::eye);
  };
  // On a narrow strip the actions lead, so they can be reached without scrolling; on a wide one
  // they follow the tools.
  if (_touch) {
    actionButtons();
    row->addWidget(drawingDivider(content, 6));
  }
  bool first = true;
  for (const QStringList& group : drawingToolGroups()) {
    // Four groups give three dividers: the first group has none before it.
    if (!first) row->addWidget(drawingDivider(content, 6));
    first = false;
    for (const QString& tool : group) {
      button(toolKey(tool), [tool](const AppLocalizations& l) { return drawingLabel(l, tool); },
             [this, tool] { onTool(tool); }, s.placing == tool, true)
          ->setTool(tool);
    }
  }
  if (!_touch) {
    row->addWidget(drawingDivider(content, 6));
    actionButtons();
  }
  button(QStringLiteral("chart-drawing-close"), [](const AppLocalizations& l) { return l.chartCloseDrawingTools(); },
         _actions.hideDrawingStrip ? _actions.hideDrawingStrip : std::function<void()>([] {}), false, false)
      ->setCloseIcon();
  scroll->setWidget(content);
  // Has to come after setWidget(), which turns the background fill on; left on, it would cover the
  // surface colour the strip paints.
  content->setAutoFillBackground(false);
  _fades = new EdgeFades(scroll, this);
  layout()->addWidget(_fades);
}

}  // namespace qk
