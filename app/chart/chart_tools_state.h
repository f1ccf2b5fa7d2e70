/*
 * Value types for what a chart carries on top of its prices: indicators, drawings and the state of
 * the drawing tools. Points, drawings and indicators convert to ordered JSON and back, and reading
 * a value that does not fit throws ChartFormatError. The copying methods are const and give back a
 * new value, so a holder can keep the old state and compare it with the new one through
 * operator==.
 */
#pragma once

#include "chart/indicators/indicator_settings.h"

#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <stdexcept>

namespace qk {

// A stored or reported chart object that does not read.
class ChartFormatError : public std::runtime_error {
 public:
  // The source stays empty when the thrower passes none, so a reader of source() must allow for an
  // empty string.
  explicit ChartFormatError(const std::string& message, std::string source = {})
      : std::runtime_error(message), _source(std::move(source)) {}
  // The JSON text of the value that did not read, where kept.
  const std::string& source() const { return _source; }

 private:
  std::string _source;
};

struct ChartDrawingPoint {
  // Both coordinates are integers, so the defaulted comparison is exact and needs no rounding
  // tolerance.
  int64_t timeUs = 0;
  int64_t price = 0;
  bool operator==(const ChartDrawingPoint&) const = default;

  nlohmann::ordered_json toJson() const;
  // Throws ChartFormatError("not a drawing point").
  static ChartDrawingPoint fromJson(const nlohmann::ordered_json& j);
};

struct ChartDrawing {
  QString id;
  QString name;
  QList<ChartDrawingPoint> points;
  std::optional<QString> text;
  std::optional<QString> color;
  std::optional<int64_t> width;
  bool locked = false;
  bool hidden = false;

  bool operator==(const ChartDrawing&) const = default;

  struct Changes {
    std::optional<QList<ChartDrawingPoint>> points = std::nullopt;
    std::optional<QString> text = std::nullopt;
    std::optional<QString> color = std::nullopt;
    // An empty optional already stands for no new value, so taking the colour away needs this flag
    // of its own; clearWidth does the same for the width.
    bool clearColor = false;
    std::optional<int64_t> width = std::nullopt;
    bool clearWidth = false;
    std::optional<bool> locked = std::nullopt;
    std::optional<bool> hidden = std::nullopt;
  };
  ChartDrawing copyWith(const Changes& c) const;

  nlohmann::ordered_json toJson() const;
  // Throws ChartFormatError("not a drawing" or "not a drawing point").
  static ChartDrawing fromJson(const nlohmann::ordered_json& j);
};

struct ChartIndicator {
  QString name;
  bool overPrice = false;
  std::optional<IndicatorSettings> settings;
  bool hidden = false;

  // Without settings the name serves as the id, so two such entries of the same name cannot be
  // told apart by it.
  QString id() const { return settings ? settings->id : name; }
  std::optional<IndicatorSettings> resolved() const;
  nlohmann::ordered_json engineMessage() const;
  ChartIndicator withSettings(const IndicatorSettings& s) const;
  ChartIndicator withHidden(bool h) const;

  // ChartToolsState's defaulted comparison uses this one for the elements of its indicators list.
  bool operator==(const ChartIndicator& o) const;

  nlohmann::ordered_json toJson() const;
  // Throws ChartFormatError("not an indicator").
  static ChartIndicator fromJson(const nlohmann::ordered_json& j);
};

struct ChartToolsState {
  QList<ChartIndicator> indicators;
  QList<ChartDrawing> drawings;
  std::optional<QString> placing;
  std::optional<QString> selectedDrawingId;
  bool drawingsHidden = false;
  bool draggingDrawing = false;
  bool canUndo = false;

  struct Changes {
    std::optional<QList<ChartIndicator>> indicators = std::nullopt;
    std::optional<QList<ChartDrawing>> drawings = std::nullopt;
    std::optional<QString> placing = std::nullopt;
    std::optional<QString> selectedDrawingId = std::nullopt;
    std::optional<bool> drawingsHidden = std::nullopt;
    std::optional<bool> draggingDrawing = std::nullopt;
    std::optional<bool> canUndo = std::nullopt;
    bool clearPlacing = false;
    bool clearSelectedDrawing = false;
  };
  ChartToolsState copyWith(const Changes& c) const;
  bool operator==(const ChartToolsState&) const = default;
};

}  // namespace qk
