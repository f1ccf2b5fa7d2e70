/*
 * Builds the contents of two popovers, one choosing a colour with its opacity and one choosing a
 * line's width and style, together with the slider and line sample they use. In both, an input
 * calls _apply(), which stores the new values, refreshes the controls through _sync() and then
 * calls the owner's callback. _sync() itself never reports, so the controls can be refreshed
 * without a loop. A missing colour means that the theme's colour is in use. Labels start empty and
 * get their words from a text binding at the end of each popover's constructor.
 */
#include "chart/indicator_settings/indicator_colour_popover.h"

#include "chart/indicator_settings/indicator_number_field.h"
#include "chart/indicator_settings/indicator_popover.h"
#include "chart/indicator_settings/indicator_tabs.h"
#include "l10n/app_localizations.h"
#include "l10n/texts_at.h"
#include "qk_ui/components/qk_field_parts.h"
#include "qk_ui/components/qk_text_view.h"
#include "qk_ui/theme/qk_style_context.h"
#include "qk_ui/theme/qk_text.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace qk {

namespace {

// The slider reads out its percentage as its value.
class SliderAccessible : public QAccessibleWidget {
 public:
  explicit SliderAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::Slider) {}
  QString text(QAccessible::Text t) const override {
    // The cast holds because sliderAccessible() below creates this class only for an
    // IndicatorOpacitySlider.
    if (t == QAccessible::Value) return static_cast<IndicatorOpacitySlider*>(widget())->valueText();
    return QAccessibleWidget::text(t);
  }
};

// Qt offers objects of other types to this factory too; null leaves them to the remaining
// factories.
QAccessibleInterface* sliderAccessible(const QString&, QObject* object) {
  if (auto* s = qobject_cast<IndicatorOpacitySlider*>(object)) return new SliderAccessible(s);
  return nullptr;
}

// A palette cell: a square of its colour, two rings while selected.
class PaletteCell : public IndicatorPressable {
 public:
  PaletteCell(QRgb colour, std::function<void()> onTap, const QString& label, int side, QWidget* parent)
      : IndicatorPressable(std::move(onTap), label, parent), _colour(colour) {
    setFixedSize(side, side);
  }

 protected:
  // The inner block ends this painter before the base class paints, since a widget can have only
  // one active painter at a time.
  void paintEvent(QPaintEvent* e) override {
    {
      QPainter p(this);
      p.setRenderHint(QPainter::Antialiasing);
      const QkColorTokens& t = QkStyleContext::qk(this);
      const QRectF r(rect());
      const bool selected = ticked().value_or(false);
      p.setPen(selected ? Qt::NoPen : QPen(QColor::fromRgba(t.divider), 1));
      // Alpha is forced to opaque: the cell shows the plain colour, and opacity is chosen
      // separately with the slider.
      p.setBrush(QColor::fromRgba(_colour | 0xff000000u));
      // A selected cell shrinks its fill by 3 to make room for two rings of 1.5 each: the outer
      // one, centred at 0.75, covers 0 to 1.5 and the inner one, centred at 2.25, covers 1.5 to 3.
      // Unselected, the inset of 0.5 puts the 1 wide outline on whole pixels.
      p.drawRoundedRect(selected ? r.adjusted(3, 3, -3, -3) : r.adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
      if (selected) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor::fromRgba(t.surfaceRaised), 1.5));
        p.drawRoundedRect(r.adjusted(2.25, 2.25, -2.25, -2.25), 3, 3);
        p.setPen(QPen(QColor::fromRgba(t.textPrimary), 1.5));
        p.drawRoundedRect(r.adjusted(0.75, 0.75, -0.75, -0.75), 4, 4);
      }
    }
    IndicatorPressable::paintEvent(e);
  }

 private:
  QRgb _colour;
};

// The plus in the custom-colour box.
class PlusBox : public QWidget {
 public:
  PlusBox(int side, QWidget* parent) : QWidget(parent) {
    // Lets a press fall through to the row around it, which owns the tap.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(side, side);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QkColorTokens& t = QkStyleContext::qk(this);
    // Centres a box of 16 in the widget: with a side of 20 it starts at 2, with a side of 44 at
    // 14.
    const QRectF box = QRectF(QPointF(), QSizeF(16, 16)).translated((width() - 16) / 2.0, (height() - 16) / 2.0);
    p.setPen(QPen(QColor::fromRgba(t.borderStrong), 1));
    p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    p.setPen(QPen(QColor::fromRgba(t.textSecondary), 1.4, Qt::SolidLine, Qt::RoundCap));
    const QPointF c = box.center();
    p.drawLine(c + QPointF(-4, 0), c + QPointF(4, 0));
    p.drawLine(c + QPointF(0, -4), c + QPointF(0, 4));
  }
};

// A box with the look of a field that is neither focused nor invalid.
class FieldBox : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    paintIndicatorFieldBox(p, this, false, false);
  }
};

// An option of the line popover: a box around a sample, filled and
// outlined in the accent while selected.
class LineOption : public IndicatorPressable {
 public:
  LineOption(int width, PlotLine line, std::function<void()> onTap, const QString& label, int height,
             QWidget* parent)
      : IndicatorPressable(std::move(onTap), label, parent) {
    setFixedHeight(height);
    auto* l = new QHBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(new IndicatorLineSample(width, line, 36, this), 0, Qt::AlignCenter);
  }

 protected:
  // Paints in an inner block for the same reason as PaletteCell: the base class must find the
  // widget without an active painter.
  void paintEvent(QPaintEvent* e) override {
    {
      QPainter p(this);
      p.setRenderHint(QPainter::Antialiasing);
      const QkColorTokens& t = QkStyleContext::qk(this);
      const bool selected = ticked().value_or(false);
      p.setPen(QPen(QColor::fromRgba(selected ? t.accentText : t.divider), 1));
      p.setBrush(selected ? QBrush(QColor::fromRgba(t.surfaceRaised)) : QBrush(Qt::NoBrush));
      p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    }
    IndicatorPressable::paintEvent(e);
  }
};

// The entry box shows its own "#" in front of the field, so the first character is dropped here.
QString sixDigits(QRgb colour) { return indicatorHexText(colour).mid(1); }

}  // namespace

IndicatorLineSample::IndicatorLineSample(int width, PlotLine line, double length, QWidget* parent)
    : QWidget(parent), _width(width), _line(line), _length(length) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  // A fractional length is rounded up so that the end of the last dash is not cut off. The height
  // of 10 puts the line's centre at 5, which paintEvent() relies on.
  setFixedSize(int(std::ceil(length)), 10);
}

void IndicatorLineSample::set(int width, PlotLine line) {
  if (width == _width && line == _line) return;
  _width = width;
  _line = line;
  update();
}

void IndicatorLineSample::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Flat caps keep the dashes at their computed length; another cap would lengthen both ends by
  // half the pen width, 2 at width 4, and eat into the gaps.
  p.setPen(QPen(QkStyleContext::color(this, QkColorRole::textPrimary), _width, Qt::SolidLine, Qt::FlatCap));
  for (const auto& [from, to] : indicatorLineDashes(_width, _line, _length))
    p.drawLine(QPointF(from, 5), QPointF(to, 5));
}

// Rounds to the nearest whole percent after clamping: 0.256 gives "26%", and 1.3 gives "100%".
QString indicatorPercentText(double opacity) {
  return QString::number(int(std::lround(std::clamp(opacity, 0.0, 1.0) * 100))) + QLatin1Char('%');
}

IndicatorOpacitySlider::IndicatorOpacitySlider(double value, std::function<void(double)> onMoved,
                                               QWidget* parent)
    : QWidget(parent), _value(std::clamp(value, 0.0, 1.0)), _onMoved(std::move(onMoved)) {
  // A function-local static, so the accessibility factory is installed once per process however
  // many sliders are made.
  static const bool installed = [] {
    QAccessible::installFactory(sliderAccessible);
    return true;
  }();
  (void)installed;
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  setFixedHeight(indicatorMetricsOf(parent).touch ? 44 : 24);
}

QSize IndicatorOpacitySlider::sizeHint() const { return {200, height()}; }

// Sets the value from outside without calling _onMoved or announcing a change, which lets the
// popover's _sync() write back what the slider has just reported. The value is clamped but not
// rounded to a step.
void IndicatorOpacitySlider::setValue(double value) {
  _value = std::clamp(value, 0.0, 1.0);
  update();
}

QString IndicatorOpacitySlider::valueText() const { return indicatorPercentText(_value); }

// The inset of 8 leaves room for the knob at both ends: its radius of 7 plus half of the focused
// outline of 2. A slider 200 wide has a track of 184.
QRectF IndicatorOpacitySlider::_track() const { return QRectF(8, height() / 2.0 - 2, width() - 16, 4); }

void IndicatorOpacitySlider::_move(double value) {
  // 100 steps of 1 %.
  const double stepped = std::round(std::clamp(value, 0.0, 1.0) * 100) / 100;
  // Pointer moves within one step, and keys pressed at either end, stop here without a repaint or
  // a report.
  if (stepped == _value) return;
  _value = stepped;
  update();
  QAccessibleValueChangeEvent event(this, valueText());
  QAccessible::updateAccessibility(&event);
  if (_onMoved) _onMoved(_value);
}

void IndicatorOpacitySlider::moveTo(double x) {
  const QRectF t = _track();
  // Maps a widget position to a share of the track: at width 200, x = 100 gives (100 - 8) / 184 =
  // 0.5. Positions beyond the ends are clamped in _move(), and a track with no width counts as 0
  // rather than dividing by zero.
  _move(t.width() > 0 ? (x - t.left()) / t.width() : 0);
}

void IndicatorOpacitySlider::mousePressEvent(QMouseEvent* e) {
  moveTo(e->position().x());
  e->accept();
}

void IndicatorOpacitySlider::mouseMoveEvent(QMouseEvent* e) {
  if (e->buttons() & Qt::LeftButton) moveTo(e->position().x());
  e->accept();
}

void IndicatorOpacitySlider::keyPressEvent(QKeyEvent* e) {
  switch (e->key()) {
    case Qt::Key_Left:
    case Qt::Key_Down: _move(_value - 0.01); break;
    case Qt::Key_Right:
    case Qt::Key_Up: _move(_value + 0.01); break;
    case Qt::Key_Home: _move(0); break;
    case Qt::Key_End: _move(1); break;
    // Returns before accept(), so that keys the slider does not use can travel on to the parent.
    default: QWidget::keyPressEvent(e); return;
  }
  e->accept();
}

void IndicatorOpacitySlider::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QkColorTokens& t = QkStyleContext::qk(this);
  const QRectF track = _track();
  p.setPen(Qt::NoPen);
  p.setBrush(QColor::fromRgba(t.divider));
  p.drawRoundedRect(track, 2, 2);
  QRectF done = track;
  done.setWidth(track.width() * _value);
  p.setBrush(QColor::fromRgba(t.accent));
  p.drawRoundedRect(done, 2, 2);
  // The knob's centre sits where the filled part ends, computed from the same track that moveTo()
  // reads, so it lands under the pointer to within half a step.
  const QPointF knob(track.left() + track.width() * _value, track.center().y());
  p.setBrush(QColor::fromRgba(t.surfaceRaised));
  p.setPen(QPen(QColor::fromRgba(hasFocus() ? t.accentText : t.borderStrong), hasFocus() ? 2 : 1));
  p.drawEllipse(knob, 7, 7);
}

// The callback gets an empty colour when the theme's colour is in use. Opacity is kept apart from
// the colour and survives a change of either kind.
IndicatorColourPopover::IndicatorColourPopover(std::optional<QRgb> colour, QRgb themeColour, double opacity,
                                               OnChange onChange, QWidget* parent)
    : QWidget(parent), _colour(colour), _theme(themeColour), _opacity(opacity), _onChange(std::move(onChange)) {
  setObjectName("indicator-colour-popover");
  const IndicatorMetrics m = indicatorMetricsOf(parent);
  const int c = m.paletteCell();
  const int g = m.paletteGap();
  // The frame around the content adds 4 on each side.
  setFixedWidth(m.colourPopoverWidth() - 8);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(8, 8, 8, 6);
  column->setSpacing(6);

  auto* grid = new QGridLayout;
  grid->setSpacing(g);
  const QList<QRgb>& palette = indicatorPalette();
  for (int i = 0; i < palette.size(); ++i) {
    const QRgb cell = palette[i];
    const QString hex = indicatorHexText(cell);
    // The opacity is read when the cell is tapped, not when it is built, so a new colour keeps the
    // slider's latest setting.
    auto* p = new PaletteCell(cell, [this, cell] { _apply(cell, _opacity); }, QString(), c, this);
    p->setObjectName("indicator-palette-" + hex);
    // Stored on the widget because _sync() and the text binding see the cells only as
    // IndicatorPressable, which does not give them the colour.
    p->setProperty("rgb", uint(cell));
    // Ten cells to a row: index 23 goes to row 2, column 3.
    grid->addWidget(p, i / 10, i % 10);
    _cells << p;
  }
  column->addLayout(grid);

  auto* customRow = new QHBoxLayout;
  customRow->setSpacing(6);
  auto* custom = new IndicatorPressable([this] { _toggleHexEntry(); }, QString(), this);
  custom->setObjectName("indicator-colour-custom");
  custom->setFixedHeight(m.touch ? 44 : 20);
  auto* customIn = new QHBoxLayout(custom);
  customIn->setContentsMargins(0, 0, 0, 0);
  customIn->setSpacing(6);
  customIn->addWidget(new PlusBox(m.touch ? 44 : 20, custom));
  auto* customText = new QkTextView(QString(), QkText::ui(12), QkColorRole::textPrimary, custom);
  customText->setMode(QkTextView::Mode::elide);
  customIn->addWidget(customText, 1, Qt::AlignVCenter);
  customRow->addWidget(custom, 1);
  _hexReadout = new QkTextView(QString(), QkText::num(12), QkColorRole::textSecondary, this);
  _hexReadout->setObjectName("indicator-colour-hex");
  customRow->addWidget(_hexReadout, 0, Qt::AlignVCenter);
  column->addLayout(customRow);

  _hexEntry = new FieldBox(this);
  _hexEntry->setFixedHeight(m.fieldHeight());
  auto* entryIn = new QHBoxLayout(_hexEntry);
  entryIn->setContentsMargins(10, 0, 10, 0);
  entryIn->setSpacing(2);
  entryIn->addWidget(new QkTextView("#", QkText::num(13), QkColorRole::textSecondary, _hexEntry), 0, Qt::AlignVCenter);
  auto* field = new QkBareLineEdit(_hexEntry);
  field->setObjectName("indicator-colour-hex-field");
  field->setTextStyle(QkText::num(13));
  field->setMaxLength(6);
  field->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9a-fA-F]{0,6}"), field));
  field->setText(sixDigits(_colour.value_or(_theme)));
  // textEdited fires for typing but not for setText(), so filling the field from code, here or in
  // _reset(), does not come back as a new colour.
  connect(field, &QLineEdit::textEdited, this, [this](const QString& text) {
    // An incomplete entry is ignored without a word.
    if (std::optional<QRgb> typed = indicatorColourFromHex(text)) _apply(*typed, _opacity);
  });
  _hexField = field;
  entryIn->addWidget(field, 1);
  _hexEntry->hide();
  column->addWidget(_hexEntry);

  auto* opacityRow = new QHBoxLayout;
  auto* opacityText = new QkTextView(QString(), QkText::ui(12), QkColorRole::textPrimary, this);
  opacityRow->addWidget(opacityText, 1);
  _percent = new QkTextView(QString(), QkText::num(12), QkColorRole::textSecondary, this);
  _percent->setObjectName("indicator-colour-opacity-text");
  opacityRow->addWidget(_percent);
  column->addLayout(opacityRow);
  // Passes on the current colour as it is, even when empty, so moving the slider does not turn the
  // theme's colour into a chosen one.
  _slider = new IndicatorOpacitySlider(_opacity, [this](double v) { _apply(_colour, v); }, this);
  _slider->setObjectName("indicator-colour-opacity");
  column->addWidget(_slider);

  auto* last = new QWidget(this);
  last->setFixedHeight(m.touch ? 44 : 22);
  auto* lastIn = new QHBoxLayout(last);
  lastIn->setContentsMargins(0, 0, 0, 0);
  auto* themeText = new QkTextView(QString(), QkText::ui(12), QkColorRole::textSecondary, last);
  themeText->setObjectName("indicator-colour-theme");
  _themeText = themeText;
  lastIn->addWidget(themeText, 0, Qt::AlignVCenter);
  auto* reset = new IndicatorPressable([this] { _reset(); }, QString(), last);
  reset->setObjectName("indicator-colour-reset");
  auto* resetIn = new QHBoxLayout(reset);
  resetIn->setContentsMargins(0, 0, 0, 0);
  auto* resetText = new QkTextView(QString(), QkText::ui(12), QkColorRole::accentText, reset);
  resetIn->addWidget(resetText);
  _resetTarget = reset;
  lastIn->addWidget(reset, 0, Qt::AlignVCenter);
  lastIn->addStretch(1);
  column->addWidget(last);
  // Has to come after the controls it writes to have been created. As it does not call _onChange,
  // building the popover reports no change.
  _sync();
  // The words follow the language while the popover stays open.
  qkBindTexts(this, [this, custom, customText, field, opacityText, themeText, reset,
                     resetText](const AppLocalizations& l) {
    for (IndicatorPressable* cell : _cells)
      cell->setAccessibleName(l.indicatorPaletteColour(indicatorHexText(cell->property("rgb").toUInt())));
    custom->setAccessibleName(l.indicatorCustomColour());
    customText->setText(l.indicatorCustomColour());
    field->setAccessibleName(l.indicatorCustomColour());
    opacityText->setText(l.indicatorOpacity());
    _slider->setAccessibleName(l.indicatorOpacity());
    themeText->setText(l.indicatorThemeColour());
    reset->setAccessibleName(l.indicatorColourReset());
    resetText->setText(l.indicatorColourReset());
  });
}

// Asks whether the box was hidden explicitly, so the answer also holds while the popover itself is
// not on screen.
bool IndicatorColourPopover::hexEntryShown() const { return !_hexEntry->isHidden(); }

// The common route for the palette, the hex field, the slider and the reset. State and controls
// are updated first, so the callback finds the popover already showing the new values.
void IndicatorColourPopover::_apply(std::optional<QRgb> colour, double opacity) {
  _colour = colour;
  _opacity = opacity;
  _sync();
  if (_onChange) _onChange(colour, opacity);
}

void IndicatorColourPopover::_sync() {
  for (IndicatorPressable* cell : _cells)
    cell->setTicked(_colour && ((*_colour ^ cell->property("rgb").toUInt()) & 0xffffffu) == 0);
  _hexReadout->setText(indicatorHexText(_colour.value_or(_theme)));
  _percent->setText(indicatorPercentText(_opacity));
  _slider->setValue(_opacity);
  // The theme label and the reset button take turns: the label shows while no colour is chosen,
  // the button once there is one to give up.
  _themeText->setVisible(!_colour);
  _resetTarget->setVisible(bool(_colour));
}

void IndicatorColourPopover::_toggleHexEntry() {
  const bool show = _hexEntry->isHidden();
  // Shown before the focus call, because a hidden widget cannot take the focus at once. The refit
  // comes last, when the new visibility is in place.
  _hexEntry->setVisible(show);
  if (show) _hexField->setFocus(Qt::OtherFocusReason);
  // The popover takes the height it now needs.
  if (IndicatorPopover* popover = indicatorPopoverOf(this)) popover->refit();
}

// Goes back to the theme's colour by storing an empty one and leaves the opacity alone. The field
// is filled by hand because _sync() does not touch it.
void IndicatorColourPopover::_reset() {
  _hexField->setText(sixDigits(_theme));
  _apply(std::nullopt, _opacity);
}

IndicatorLinePopover::IndicatorLinePopover(int width, PlotLine line, OnChange onChange, QWidget* parent)
    : QWidget(parent), _width(width), _line(line), _onChange(std::move(onChange)) {
  setObjectName("indicator-line-popover");
  const IndicatorMetrics m = indicatorMetricsOf(parent);
  setFixedWidth(220 - 8);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(8, 2, 8, 8);
  column->setSpacing(6);
  auto* heading = new IndicatorSectionLabel(QString(), this);
  column->addWidget(heading);
  auto* widths = new QHBoxLayout;
  widths->setSpacing(6);
  for (int w = 1; w <= 4; ++w) {
    // These samples differ in width only, so they are drawn solid whatever style is current. The
    // style row below does the reverse and draws its samples at width 2. A tap in one row keeps
    // the value last chosen in the other.
    auto* option = new LineOption(w, PlotLine::solid, [this, w] { _apply(w, _line); }, QString(),
                                  m.fieldHeight(), this);
    option->setObjectName("indicator-line-width-" + QString::number(w));
    widths->addWidget(option, 1);
    _widths << option;
  }
  column->addLayout(widths);
  auto* styles = new QHBoxLayout;
  styles->setSpacing(6);
  // This order must agree with the object names here, the accessible names in the text binding and
  // the order in _sync(), which are matched to the options by index.
  const PlotLine kinds[] = {PlotLine::solid, PlotLine::dashed, PlotLine::dotted};
  const char* names[] = {"solid", "dashed", "dotted"};
  for (int i = 0; i < 3; ++i) {
    const PlotLine kind = kinds[i];
    auto* option = new LineOption(2, kind, [this, kind] { _apply(_width, kind); }, QString(), m.fieldHeight(),
                                  this);
    option->setObjectName(QStringLiteral("indicator-line-style-") + QLatin1String(names[i]));
    option->setProperty("line", i);
    styles->addWidget(option, 1);
    _lines << option;
  }
  column->addLayout(styles);
  _sync();
  // The words follow the language while the popover stays open.
  qkBindTexts(this, [this, heading](const AppLocalizations& l) {
    heading->setText(l.indicatorLineWidth());
    for (int i = 0; i < _widths.size(); ++i) _widths[i]->setAccessibleName(l.indicatorLineWidthOf(i + 1));
    const QString styleNames[] = {l.indicatorLineSolid(), l.indicatorLineDashed(), l.indicatorLineDotted()};
    for (int i = 0; i < _lines.size(); ++i) _lines[i]->setAccessibleName(styleNames[i]);
  });
}

// As in the colour popover, the ticks are brought up to date before the owner hears of the change.
void IndicatorLinePopover::_apply(int width, PlotLine line) {
  _width = width;
  _line = line;
  _sync();
  if (_onChange) _onChange(width, line);
}

void IndicatorLinePopover::_sync() {
  // Index 0 is width 1, so a width of 3 ticks the option at index 2. A width outside 1 to 4 leaves
  // the row without a tick.
  for (int i = 0; i < _widths.size(); ++i) _widths[i]->setTicked(_width == i + 1);
  const PlotLine order[] = {PlotLine::solid, PlotLine::dashed, PlotLine::dotted};
  for (int i = 0; i < _lines.size(); ++i) _lines[i]->setTicked(_line == order[i]);
}

}  // namespace qk
