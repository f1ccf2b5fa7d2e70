/*
 * Declares the value type for one indicator's settings, together with the styles and validation
 * issues it is made of. Inputs, plots and fills are kept in small ordered lists searched by key,
 * whose keys are the names and ids of the catalogue schema for the type. Editing methods return a
 * new value and leave the original alone; they do not validate, so validate is a separate step
 * after editing.
 */
#pragma once

#include "chart/indicators/indicator_schema.h"

#include <QList>
#include <QRgb>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <optional>
#include <utility>

namespace qk {

// An ordered map keyed by text (inputs, plots, fills, issues keep their order).
template <typename V>
using TextMap = QList<std::pair<QString, V>>;

// Searches linearly and returns the first match, or null. The pointer refers into the map, so it
// is valid only while that map lives and is not modified.
template <typename V>
const V* findIn(const TextMap<V>& map, const QString& key) {
  for (const auto& [k, v] : map)
    if (k == key) return &v;
  return nullptr;
}

// An empty colour means that none is set and is passed on as null. validate accepts an opacity
// from 0 to 1 and, for line plots, a width from 1 to 4.
struct PlotStyle {
  std::optional<QRgb> color;
  std::optional<QRgb> colorDown;
  double opacity = 1.0;
  int width = 1;
  PlotLine line = PlotLine::solid;

  // Passing an empty optional removes the colour.
  PlotStyle withColor(std::optional<QRgb> c) const { auto s = *this; s.color = c; return s; }
  PlotStyle withColorDown(std::optional<QRgb> c) const { auto s = *this; s.colorDown = c; return s; }
  bool operator==(const PlotStyle&) const = default;
};

struct FillStyle {
  bool on = false;
  std::optional<QRgb> color;
  std::optional<QRgb> colorDown;
  double opacity = 0;

  FillStyle withColor(std::optional<QRgb> c) const { auto s = *this; s.color = c; return s; }
  FillStyle withColorDown(std::optional<QRgb> c) const { auto s = *this; s.colorDown = c; return s; }
  bool operator==(const FillStyle&) const = default;
};

// debugText looks names up by position, so a new kind needs its name at the same place there.
enum class IndicatorIssueKind { notWhole, outOfRange, notListed, badLevel, noTimeframe };

// min and max give the allowed range for notWhole and outOfRange; validate leaves them empty for
// the other kinds.
struct IndicatorIssue {
  IndicatorIssueKind kind;
  std::optional<double> min;
  std::optional<double> max;
  bool operator==(const IndicatorIssue&) const = default;
  QString debugText() const;
};

// The nine timeframe names in their fixed order.
const QStringList& indicatorTimeframeNames();

// The settings of one indicator instance; an immutable value.
class IndicatorSettings {
 public:
  QString id;
  QString type;
  TextMap<IndicatorValue> inputs;
  TextMap<PlotStyle> plots;
  TextMap<FillStyle> fills;
  // Empty when the type has no levels, which differs from a list without entries.
  std::optional<QList<double>> levels;
  QStringList timeframes;
  std::optional<int> precision;
  bool scaleLabel = false;
  bool legendValues = true;

  static IndicatorSettings standard(const IndicatorSchema& schema, const QString& id);
  static std::optional<IndicatorSettings> standardOf(const QString& type, const QString& id);

  // The catalogue schema of `type` (which must be known).
  const IndicatorSchema& schema() const;
  // Keeps the id and resets everything else; throws if the type is unknown.
  IndicatorSettings standardSettings() const { return standard(schema(), id); }

  // Describes a partial edit: members left empty keep the current value. Levels need a second
  // optional to tell "remove" from "keep"; precision uses clearPrecision for that.
  struct Changes {
    std::optional<QString> id = std::nullopt;
    std::optional<TextMap<IndicatorValue>> inputs = std::nullopt;
    std::optional<TextMap<PlotStyle>> plots = std::nullopt;
    std::optional<TextMap<FillStyle>> fills = std::nullopt;
    std::optional<std::optional<QList<double>>> levels = std::nullopt;
    std::optional<QStringList> timeframes = std::nullopt;
    std::optional<int> precision = std::nullopt;
    bool clearPrecision = false;
    std::optional<bool> scaleLabel = std::nullopt;
    std::optional<bool> legendValues = std::nullopt;
  };
  IndicatorSettings copyWith(const Changes& c) const;
  IndicatorSettings withId(const QString& newId) const { return copyWith({.id = newId}); }
  IndicatorSettings withInput(const QString& name, const IndicatorValue& value) const;
  IndicatorSettings withPlot(const QString& plotId, const PlotStyle& style) const;
  IndicatorSettings withFill(const QString& fillId, const FillStyle& style) const;

  // Maps the place of each problem to its issue; empty means valid. Throws if the type is unknown.
  TextMap<IndicatorIssue> validate() const;
  QString label() const;
  QString debugText() const;

  nlohmann::ordered_json toJson() const;
  // Never throws: unreadable or invalid settings give the type's standard
  // ones; an unknown type gives none.
  static std::optional<IndicatorSettings> fromJson(const nlohmann::ordered_json& value,
                                                   const QString& defaultId,
                                                   const QString& defaultType);
  nlohmann::ordered_json toEngine() const;

  bool operator==(const IndicatorSettings& o) const;
  std::size_t hash() const;

 private:
  // Takes the levels as an argument because toEngine withholds them for types without levels,
  // while toJson writes the member as it is.
  void appendTail(nlohmann::ordered_json& j, const std::optional<QList<double>>& levels) const;
};

}  // namespace qk
