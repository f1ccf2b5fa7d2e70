#pragma once

#include "chart/indicators/indicator_value.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace qk {

struct ChartIndicator;

enum class InputKind { integer, decimal, choice };
enum class PlotKind { line, histogram, dots };
enum class PlotLine { solid, dashed, dotted };

QString plotKindName(PlotKind kind);
QString plotLineName(PlotLine line);
std::optional<PlotLine> plotLineFromName(const QString& name);

struct InputSpec {
  QString name;
  InputKind kind = InputKind::integer;
  IndicatorValue defaultValue;
  std::optional<double> min, max, step;  // none for choices
  QStringList choices;                   // empty for numbers
};

struct PlotSpec {
  QString id;
  PlotKind kind = PlotKind::line;
  int slot = 0;
  PlotLine line = PlotLine::solid;
  std::optional<QString> role;
};

struct FillSpec {
  QString id;
  bool on = false;
  double opacity = 0;
  bool twoColour = false;
};

// What the terminal knows of one indicator type; the page computes it.
struct IndicatorSchema {
  QString id;
  QString shortName;
  bool overPrice = false;
  QList<InputSpec> inputs;
  QStringList calcOrder;
  QStringList labelInputs;
  QList<PlotSpec> plots;
  QList<FillSpec> fills;
  std::optional<QList<double>> levels;

  // The first input of that name, or null.
  const InputSpec* input(const QString& name) const;
};

// The 20 types in catalogue order.
const QList<IndicatorSchema>& indicatorCatalogue();
// The schema of a type id, or null for an unknown type.
const IndicatorSchema* indicatorSchemaFor(const QString& typeId);

// The instances whose type the catalogue knows, in their order.
QList<ChartIndicator> offeredIndicators(const QList<ChartIndicator>& indicators);

}  // namespace qk
