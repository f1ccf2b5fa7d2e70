/*
 * Builds the tab that edits the look of one indicator: a row per plot and fill of the schema, then
 * precision and two check rows. Data runs in a loop through the session: a control's handler
 * passes session.change() a function that makes new settings from the current ones, and sync()
 * writes the session's settings and issues back into the widgets. The handlers don't update the
 * rows themselves, so sync() has to run after a change for the rows to show it. Colour and line
 * popovers share one pointer, and their callbacks use the tab, so the destructor closes the one
 * still open.
 */
#include "chart/indicator_settings/indicator_style_tab.h"

#include "chart/indicator_settings/indicator_colour_popover.h"
#include "chart/indicator_settings/indicator_dropdown.h"
#include "chart/indicator_settings/indicator_number_field.h"
#include "chart/indicator_settings/indicator_number_text.h"
#include "chart/indicator_settings/indicator_popover.h"
#include "chart/indicator_settings/indicator_tabs.h"
#include "chart/indicators/indicator_names.h"
#include "l10n/app_localizations.h"
#include "qk_ui/components/qk_field_parts.h"
#include "qk_ui/components/qk_text_view.h"
#include "qk_ui/theme/qk_style_context.h"
#include "qk_ui/theme/qk_text.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace qk {

namespace {

// Shared by the line button and the empty slot that replaces it, so that both take the same room
// in a compact row.
constexpr int kLineButtonWidth = 66;
constexpr int kTypeWidth = 64;

// The line button's box: the look of a field at rest.
class LineButton : public IndicatorPressable {
 public:
  using IndicatorPressable::IndicatorPressable;

 protected:
  void paintEvent(QPaintEvent* e) override {
    {
      // The inner block ends this painter before the base class paints, since a widget can have
      // only one active painter at a time. The box comes first so that it lies under whatever the
      // base draws.
      QPainter p(this);
      paintIndicatorFieldBox(p, this, false, false);
    }
    IndicatorPressable::paintEvent(e);
  }
};

// Replaces the colour's own alpha with the opacity, limited to 0..1 and rounded: 0.5 gives 128.
QRgb withAlpha(QRgb colour, double opacity) {
  return qRgba(qRed(colour), qGreen(colour), qBlue(colour), int(std::lround(std::clamp(opacity, 0.0, 1.0) * 255)));
}

// A null issue hides the message and leaves its old text in place, which is harmless because the
// text is set again before the next show.
void showIssue(QkFieldMessage* m, const AppLocalizations& l10n, const IndicatorIssue* issue) {
  if (issue) m->setMessage(indicatorIssueMessage(l10n, *issue), QkSeverity::neutral);
  m->setVisible(issue != nullptr);
}

}  // namespace

// Creates the widgets of one row and wires their taps, but gives swatches and line sample only
// placeholder looks; sync() fills those in. Members of the result stay null where the row has no
// such part (lineButton and sample without a line button, type in a touch row without a type
// text), so callers must test them.
IndicatorGridRow indicatorGridRow(QWidget* parent, const IndicatorGridRowSpec& spec) {
  const IndicatorMetrics m = indicatorMetricsOf(parent);
  const AppLocalizations& l10n = textsAt(parent);
  IndicatorGridRow r;
  r.row = new QWidget(parent);
  r.row->setObjectName(spec.key);
  auto* column = new QVBoxLayout(r.row);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* first = new QHBoxLayout;
  first->setContentsMargins(0, 0, 0, 0);
  first->setSpacing(6);
  r.tick = new IndicatorCheckbox(spec.on, spec.onToggle, l10n.indicatorShowName(spec.name), r.row);
  first->addWidget(r.tick, 0, Qt::AlignVCenter);
  r.name = new QkTextView(spec.name, QkText::ui(13), QkColorRole::textPrimary, r.row);
  r.name->setMode(QkTextView::Mode::elide);
  first->addWidget(r.name, 1, Qt::AlignVCenter);

  // In the compact layout `controls` is the first line itself, so swatches and line button land
  // between name and type. In the touch layout it becomes a line of its own.
  auto* controls = first;
  if (m.touch) {
    // The name and type on the first line, the swatches and line button under them.
    controls = new QHBoxLayout;
    controls->setContentsMargins(30, 0, 0, 0);
    controls->setSpacing(6);
  }
  for (const auto& [label, onTap] : spec.swatches) {
    IndicatorSwatch* swatch = nullptr;
    swatch = new IndicatorSwatch(0, {}, label, r.row);
    // The tap is set after construction because the handler needs the swatch's own pointer to pass
    // it on as the popover's anchor. It holds a copy of onTap, as the spec may be gone by the time
    // of a tap.
    swatch->setOnTap([swatch, onTap = onTap] { onTap(swatch); });
    controls->addWidget(swatch, 0, Qt::AlignVCenter);
    r.swatches << swatch;
  }
  if (spec.lineButton) {
    auto* button = new LineButton({}, *spec.lineButton, r.row);
    button->setFixedSize(kLineButtonWidth, m.touch ? 42 : 30);
    // onLine is copied for the same reason, and may be empty, in which case a tap does nothing.
    button->setOnTap([button, onLine = spec.onLine] { if (onLine) onLine(button); });
    auto* in = new QHBoxLayout(button);
    in->setContentsMargins(0, 0, 0, 0);
    r.sample = new IndicatorLineSample(1, PlotLine::solid, 40, button);
    in->addWidget(r.sample, 0, Qt::AlignCenter);
    r.lineButton = button;
    controls->addWidget(button, 0, Qt::AlignVCenter);
  } else if (!m.touch) {
    // An empty slot keeps the columns of the rows in line.
    auto* slot = new QWidget(r.row);
    slot->setFixedSize(kLineButtonWidth, 1);
    controls->addWidget(slot, 0, Qt::AlignVCenter);
  }
  // A compact row gets the type column even when its text is empty, as for fills, because the
  // fixed width keeps the columns of all rows aligned. A touch row has no columns to keep and
  // leaves it out.
  if (!m.touch || !spec.type.isEmpty()) {
    auto* type = new QkTextView(spec.type, QkText::ui(12), QkColorRole::textSecondary, r.row);
    type->setMode(QkTextView::Mode::elide);
    type->setFixedWidth(kTypeWidth);
    first->addWidget(type, 0, Qt::AlignVCenter);
    r.type = type;
  }
  if (m.touch) {
    // setLayout() also makes line1 the parent of the widgets in `first`, which were created under
    // the row. The holder widget is there to give the line a fixed height while the row itself can
    // grow by the issue message.
    auto* line1 = new QWidget(r.row);
    line1->setLayout(first);
    line1->setFixedHeight(44);
    column->addWidget(line1);
    // The stretch takes the spare width, so the controls stay at the left under the name.
    controls->addStretch(1);
    column->addLayout(controls);
  } else {
    auto* line1 = new QWidget(r.row);
    line1->setLayout(first);
    line1->setFixedHeight(38);
    column->addWidget(line1);
  }
  // Hidden until sync() finds an issue, so a row without one takes no extra height.
  r.issue = new QkFieldMessage(QString(), QkSeverity::neutral, r.row);
  r.issue->hide();
  column->addWidget(r.issue);
  return r;
}

namespace {

QString plotKindText(const AppLocalizations& l10n, PlotKind kind) {
  return kind == PlotKind::line        ? l10n.indicatorKindLine()
         : kind == PlotKind::histogram ? l10n.indicatorKindHistogram()
                                       : l10n.indicatorKindDots();
}

QString fillName(const AppLocalizations& l10n, const QString& id) {
  return id == QLatin1String("cloud") ? l10n.indicatorFillCloud() : l10n.indicatorFillBetween();
}

// A row's texts in a language: its name and the labels made from it.
void applyRowTexts(const IndicatorGridRow& r, const AppLocalizations& l10n, const QString& name, const QString& type) {
  r.name->setText(name);
  r.tick->setAccessibleName(l10n.indicatorShowName(name));
  // Relies on the order in which the constructor adds swatches: the main colour first, the falling
  // colour second.
  if (r.swatches.size() > 0) r.swatches[0]->setAccessibleName(l10n.indicatorColourOf(name));
  if (r.swatches.size() > 1) r.swatches[1]->setAccessibleName(l10n.indicatorFallingColourOf(name));
  if (r.lineButton) r.lineButton->setAccessibleName(l10n.indicatorLineStyleOf(name));
  if (r.type) r.type->setText(type);
}

}  // namespace

// Rows are built once from the schema and stay for the life of the tab; later changes only alter
// their contents. The session is held by reference and must outlive the tab.
IndicatorStyleTab::IndicatorStyleTab(IndicatorEditSession& session, QWidget* parent)
    : QWidget(parent), _session(session) {
  setObjectName("tab-style");
  const AppLocalizations& l10n = textsAt(parent);
  const IndicatorMetrics m = indicatorMetricsOf(parent);
  const IndicatorSchema& schema = session.current().schema();
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  for (const PlotSpec& plot : schema.plots) {
    const QString id = plot.id;
    const QString name = indicatorPlotLabel(l10n, id);
    IndicatorGridRowSpec spec;
    spec.key = "indicator-plot-" + id;
    spec.onToggle = [this, id](bool on) { _togglePlot(id, on); };
    spec.name = name;
    // The handlers hold copies of the id and the plot, since they run long after this loop has
    // moved on.
    spec.swatches << std::pair{l10n.indicatorColourOf(name),
                               [this, plot](IndicatorSwatch* s) { _pickPlotColour(s, plot, false); }};
    // A histogram has a second colour for falling values, while lines and dots have one.
    if (plot.kind == PlotKind::histogram)
      spec.swatches << std::pair{l10n.indicatorFallingColourOf(name),
                                 [this, plot](IndicatorSwatch* s) { _pickPlotColour(s, plot, true); }};
    if (plot.kind == PlotKind::line) {
      spec.lineButton = l10n.indicatorLineStyleOf(name);
      spec.onLine = [this, id](IndicatorPressable* b) { _pickLine(b, id); };
    }
    spec.type = plotKindText(l10n, plot.kind);
    IndicatorGridRow row = indicatorGridRow(this, spec);
    if (row.lineButton) row.lineButton->setObjectName("indicator-line-" + id);
    // The binding copies the row struct, which is only a set of pointers to widgets, and names are
    // looked up again by id so that they follow the new language.
    qkBindTexts(row.row, [row, id, kind = plot.kind](const AppLocalizations& l) {
      applyRowTexts(row, l, indicatorPlotLabel(l, id), plotKindText(l, kind));
    });
    column->addWidget(row.row);
    _plots.insert(id, row);
  }
  for (const FillSpec& fill : schema.fills) {
    const QString id = fill.id;
    const QString name = fillName(l10n, id);
    IndicatorGridRowSpec spec;
    spec.key = "indicator-fill-" + id;
    // A fill has its own on flag, so switching it off leaves its opacity alone and needs no
    // IndicatorOpacityMemory, unlike a plot.
    spec.onToggle = [this, id](bool on) {
      _editFill(id, [on](FillStyle f) {
        f.on = on;
        return f;
      });
    };
    spec.name = name;
    spec.swatches << std::pair{l10n.indicatorColourOf(name),
                               [this, fill](IndicatorSwatch* s) { _pickFillColour(s, fill, false); }};
    if (fill.twoColour)
      spec.swatches << std::pair{l10n.indicatorFallingColourOf(name),
                                 [this, fill](IndicatorSwatch* s) { _pickFillColour(s, fill, true); }};
    IndicatorGridRow row = indicatorGridRow(this, spec);
    qkBindTexts(row.row, [row, id](const AppLocalizations& l) { applyRowTexts(row, l, fillName(l, id), QString()); });
    column->addWidget(row.row);
    _fills.insert(id, row);
  }

  auto* outputs = new IndicatorSectionLabel(l10n.indicatorOutputValues(), this);
  qkBindTexts(outputs, [outputs](const AppLocalizations& l) { outputs->setText(l.indicatorOutputValues()); });
  column->addWidget(outputs);
  auto* precisionRow = new QWidget(this);
  precisionRow->setFixedHeight(m.rowHeight());
  auto* precisionLine = new QHBoxLayout(precisionRow);
  precisionLine->setContentsMargins(0, 0, 0, 0);
  auto* precisionText = new QkTextView(l10n.indicatorPrecision(), QkText::ui(13), QkColorRole::textPrimary, precisionRow);
  precisionLine->addWidget(precisionText, 1, Qt::AlignVCenter);
  // Ten choices: "default" and the digits 0 to 8. The ids don't depend on the language, so the
  // list can be rebuilt with new texts while the selected id still matches; sync() and the change
  // handler use the same ids.
  const auto precisionOptions = [](const AppLocalizations& l) {
    IndicatorDropdown::Options options{{"default", l.indicatorPrecisionDefault()}};
    for (int i = 0; i <= 8; ++i) options << std::pair{QString::number(i), QString::number(i)};
    return options;
  };
  const IndicatorDropdown::Options options = precisionOptions(l10n);
  _precision = new IndicatorDropdown(
      options, QString(),
      [this](const QString& id) {
        // "default" is not a number and has to be caught before toInt(), which would turn it into
        // a precision of 0.
        _session.change([&](const IndicatorSettings& s) {
          if (id == QLatin1String("default")) return s.copyWith({.clearPrecision = true});
          return s.copyWith({.precision = id.toInt()});
        });
      },
      l10n.indicatorPrecision(), false, precisionRow);
  _precision->setObjectName("indicator-precision");
  precisionLine->addWidget(_precision, 0, Qt::AlignVCenter);
  column->addWidget(precisionRow);

  _scale = new IndicatorCheckRow(
      l10n.indicatorScaleLabel(), session.current().scaleLabel,
      [this](bool on) { _session.change([&](const IndicatorSettings& s) { return s.copyWith({.scaleLabel = on}); }); },
      false, false, this);
  _scale->setObjectName("indicator-scale-label");
  _legend = new IndicatorCheckRow(
      l10n.indicatorLegendValues(), session.current().legendValues,
      [this](bool on) { _session.change([&](const IndicatorSettings& s) { return s.copyWith({.legendValues = on}); }); },
      false, false, this);
  _legend->setObjectName("indicator-legend-values");
  // The callback uses the dropdown and both check rows, so it is bound only after all three exist.
  qkBindTexts(this, [this, precisionText, precisionOptions](const AppLocalizations& l) {
    precisionText->setText(l.indicatorPrecision());
    _precision->setTexts(l.indicatorPrecision(), precisionOptions(l));
    _scale->setLabel(l.indicatorScaleLabel());
    _legend->setLabel(l.indicatorLegendValues());
    // Issue messages are composed in the current language, so they have to be made again as well.
    sync();
  });
  column->addWidget(_scale);
  column->addWidget(_legend);
  column->addStretch(1);
  // The rows were built unticked, with blank swatches and a plain sample; this first call brings
  // them to the session's state.
  sync();
  // Theme colours stand in for unset colours, so the swatches follow a theme switch.
  qkOnThemeChange(this, [this] { sync(); });
}

// The popover's callbacks hold this tab's pointer and edit through it, so it must not remain
// usable once the tab is gone. The QPointer is null if the popover has already been deleted.
IndicatorStyleTab::~IndicatorStyleTab() {
  // A popover outlives nothing it edits.
  if (_popover) _popover->close();
}

IndicatorPopover* IndicatorStyleTab::popover() const {
  // A closed popover waits for its deferred delete.
  return _popover && !_popover->isHidden() ? _popover.data() : nullptr;
}

// Null for an unknown id. The pointer leads into the hash, which is filled only in the
// constructor, so it is valid as long as the tab.
const IndicatorGridRow* IndicatorStyleTab::plotRow(const QString& id) const {
  auto it = _plots.constFind(id);
  return it == _plots.constEnd() ? nullptr : &*it;
}

const IndicatorGridRow* IndicatorStyleTab::fillRow(const QString& id) const {
  auto it = _fills.constFind(id);
  return it == _fills.constEnd() ? nullptr : &*it;
}

// Writes the whole state into the widgets each time instead of tracking what changed, so it can be
// called at any time after construction. Settings and issues are read anew, and theme colours are
// resolved on the spot for colours the style leaves unset.
void IndicatorStyleTab::sync() {
  const IndicatorSettings& s = _session.current();
  const IndicatorSchema& schema = s.schema();
  const QkColorTokens& t = QkStyleContext::qk(this);
  const AppLocalizations& l10n = textsAt(this);
  const TextMap<IndicatorIssue> issues = s.validate();
  for (const PlotSpec& plot : schema.plots) {
    auto it = _plots.find(plot.id);
    if (it == _plots.end()) continue;
    // A plot without an entry in the settings shows the defaults of PlotStyle, the same starting
    // point that _editPlot() uses for its first edit.
    const PlotStyle style = findIn(s.plots, plot.id) ? *findIn(s.plots, plot.id) : PlotStyle{};
    // A plot has no on flag: opacity 0 is what off means, so the tick is derived from it.
    const bool on = style.opacity > 0;
    it->tick->setOn(on);
    it->name->setColorRole(on ? QkColorRole::textPrimary : QkColorRole::textSecondary);
    // A plot's swatch is drawn at full strength.
    if (!it->swatches.isEmpty())
      it->swatches[0]->setColour(style.color.value_or(themeColourOfPlot(t, plot, false)) | 0xff000000u);
    if (it->swatches.size() > 1)
      it->swatches[1]->setColour(style.colorDown.value_or(themeColourOfPlot(t, plot, true)) | 0xff000000u);
    if (it->sample) it->sample->set(style.width, style.line);
    // The row has room for one message, so an opacity issue hides a width issue until it is
    // solved.
    const IndicatorIssue* issue = findIn(issues, "plot:" + plot.id + ".opacity");
    if (!issue) issue = findIn(issues, "plot:" + plot.id + ".width");
    showIssue(it->issue, l10n, issue);
  }
  for (const FillSpec& fill : schema.fills) {
    auto it = _fills.find(fill.id);
    if (it == _fills.end()) continue;
    const FillStyle style = findIn(s.fills, fill.id) ? *findIn(s.fills, fill.id) : FillStyle{};
    it->tick->setOn(style.on);
    it->name->setColorRole(style.on ? QkColorRole::textPrimary : QkColorRole::textSecondary);
    if (!it->swatches.isEmpty())
      it->swatches[0]->setColour(withAlpha(style.color.value_or(themeColourOfFill(t, schema, fill, false)), style.opacity));
    if (it->swatches.size() > 1)
      it->swatches[1]->setColour(
          withAlpha(style.colorDown.value_or(themeColourOfFill(t, schema, fill, true)), style.opacity));
    showIssue(it->issue, l10n, findIn(issues, "fill:" + fill.id + ".opacity"));
  }
  // An unset precision maps to the "default" id, the reverse of what the dropdown's handler does.
  _precision->setSelected(s.precision ? QString::number(*s.precision) : QStringLiteral("default"));
  _precision->setInvalid(findIn(issues, "precision") != nullptr);
  _scale->setValue(s.scaleLabel);
  _legend->setValue(s.legendValues);
}

// Reads the plot's style, or the defaults if it has none, passes it through f and stores the
// result under the same id. Starting from the session's style at the time of the edit keeps the
// fields that f doesn't touch. The lambda refers to id and f by reference, so it must run before
// change() returns.
void IndicatorStyleTab::_editPlot(const QString& id, const std::function<PlotStyle(PlotStyle)>& f) {
  _session.change([&](const IndicatorSettings& s) {
    return s.withPlot(id, f(findIn(s.plots, id) ? *findIn(s.plots, id) : PlotStyle{}));
  });
}

// The counterpart of _editPlot() for fills, with the same rules.
void IndicatorStyleTab::_editFill(const QString& id, const std::function<FillStyle(FillStyle)>& f) {
  _session.change([&](const IndicatorSettings& s) {
    return s.withFill(id, f(findIn(s.fills, id) ? *findIn(s.fills, id) : FillStyle{}));
  });
}

void IndicatorStyleTab::_togglePlot(const QString& id, bool on) {
  _editPlot(id, [&](PlotStyle p) {
    p.opacity = _opacities.toggle(id, p.opacity, on);
    return p;
  });
}

void IndicatorStyleTab::_openColour(QWidget* anchor, std::optional<QRgb> colour, QRgb theme, double opacity,
                                    std::function<void(std::optional<QRgb>, double)> onChange) {
  _popover = showIndicatorPopover(
      anchor,
      [&](QWidget* parent) -> QWidget* {
        // onChange is moved into the popover, so this builder can run only once, and it must do so
        // during the call because it refers to the parameters.
        return new IndicatorColourPopover(colour, theme, opacity, std::move(onChange), parent);
      },
      {});
}

void IndicatorStyleTab::_pickPlotColour(IndicatorSwatch* anchor, const PlotSpec& plot, bool falling) {
  const IndicatorSettings& s = _session.current();
  const PlotStyle style = findIn(s.plots, plot.id) ? *findIn(s.plots, plot.id) : PlotStyle{};
  const QString id = plot.id;
  _openColour(anchor, falling ? style.colorDown : style.color,
              themeColourOfPlot(QkStyleContext::qk(this), plot, falling), style.opacity,
              [this, id, falling](std::optional<QRgb> colour, double opacity) {
                // Works on the plot's current style, not the one read when the popover opened, so
                // edits made in between survive. Rising and falling colour share one opacity, and
                // a value of 0 unticks the plot at the next sync().
                _editPlot(id, [&](PlotStyle p) {
                  p = falling ? p.withColorDown(colour) : p.withColor(colour);
                  p.opacity = opacity;
                  return p;
                });
              });
}

void IndicatorStyleTab::_pickFillColour(IndicatorSwatch* anchor, const FillSpec& fill, bool falling) {
  const IndicatorSettings& s = _session.current();
  const FillStyle style = findIn(s.fills, fill.id) ? *findIn(s.fills, fill.id) : FillStyle{};
  const QString id = fill.id;
  _openColour(anchor, falling ? style.colorDown : style.color,
              themeColourOfFill(QkStyleContext::qk(this), s.schema(), fill, falling), style.opacity,
              [this, id, falling](std::optional<QRgb> colour, double opacity) {
                // The opacity applies to both fill colours too, but the on flag is untouched, so a
                // fill at opacity 0 stays ticked.
                _editFill(id, [&](FillStyle f) {
                  f = falling ? f.withColorDown(colour) : f.withColor(colour);
                  f.opacity = opacity;
                  return f;
                });
              });
}

void IndicatorStyleTab::_pickLine(IndicatorPressable* anchor, const QString& plotId) {
  const IndicatorSettings& s = _session.current();
  const PlotStyle style = findIn(s.plots, plotId) ? *findIn(s.plots, plotId) : PlotStyle{};
  _popover = showIndicatorPopover(
      anchor,
      [&](QWidget* parent) -> QWidget* {
        return new IndicatorLinePopover(
            style.width, style.line,
            [this, plotId](int width, PlotLine line) {
              // Width and line style arrive together and are both written, while colours and
              // opacity keep their current values.
              _editPlot(plotId, [&](PlotStyle p) {
                p.width = width;
                p.line = line;
                return p;
              });
            },
            parent);
      },
      {});
}

}  // namespace qk
