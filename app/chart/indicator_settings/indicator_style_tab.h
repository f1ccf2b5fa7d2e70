#pragma once

#include "chart/indicator_settings/indicator_controls.h"
#include "chart/indicator_settings/indicator_edit_session.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace qk {

class IndicatorDropdown;
class IndicatorLineSample;
class IndicatorPopover;
class QkFieldMessage;
class QkTextView;

// One row of the style tab: tick box, name, swatches, line button, type.
struct IndicatorGridRow {
  QWidget* row = nullptr;
  IndicatorCheckbox* tick = nullptr;
  QkTextView* name = nullptr;
  QkTextView* type = nullptr;
  QList<IndicatorSwatch*> swatches;
  IndicatorPressable* lineButton = nullptr;
  IndicatorLineSample* sample = nullptr;
  QkFieldMessage* issue = nullptr;
};

struct IndicatorGridRowSpec {
  QString key;
  bool on = false;
  std::function<void(bool)> onToggle;
  QString name;
  // The colour swatches in order, each with its accessible name and tap.
  QList<std::pair<QString, std::function<void(IndicatorSwatch*)>>> swatches;
  // A line button (with its accessible name) for line plots.
  std::optional<QString> lineButton;
  std::function<void(IndicatorPressable*)> onLine;
  QString type;
};

// Builds a row under `parent` in its compact or touch layout.
IndicatorGridRow indicatorGridRow(QWidget* parent, const IndicatorGridRowSpec& spec);

// The plots and fills of the edited instance with their colours, widths and
// dash styles, then the output values. Every edit goes to the session.
class IndicatorStyleTab : public QWidget {
  Q_OBJECT
 public:
  explicit IndicatorStyleTab(IndicatorEditSession& session, QWidget* parent = nullptr);
  ~IndicatorStyleTab() override;
  // Follows the session's current settings and issues.
  void sync();
  const IndicatorGridRow* plotRow(const QString& id) const;
  const IndicatorGridRow* fillRow(const QString& id) const;
  // The colour or line popover now open, if any.
  IndicatorPopover* popover() const;

 private:
  void _editPlot(const QString& id, const std::function<PlotStyle(PlotStyle)>& f);
  void _editFill(const QString& id, const std::function<FillStyle(FillStyle)>& f);
  void _togglePlot(const QString& id, bool on);
  void _pickPlotColour(IndicatorSwatch* anchor, const PlotSpec& plot, bool falling);
  void _pickFillColour(IndicatorSwatch* anchor, const FillSpec& fill, bool falling);
  void _pickLine(IndicatorPressable* anchor, const QString& plotId);
  void _openColour(QWidget* anchor, std::optional<QRgb> colour, QRgb theme, double opacity,
                   std::function<void(std::optional<QRgb>, double)> onChange);

  IndicatorEditSession& _session;
  QHash<QString, IndicatorGridRow> _plots;
  QHash<QString, IndicatorGridRow> _fills;
  IndicatorOpacityMemory _opacities;
  IndicatorDropdown* _precision = nullptr;
  IndicatorCheckRow* _scale = nullptr;
  IndicatorCheckRow* _legend = nullptr;
  QPointer<IndicatorPopover> _popover;
};

}  // namespace qk
