/*
 * Value types for what the chart page reports, gathered into two variants: ChartBridgeStatus for
 * the state of the page itself, and ChartUserAction for input, readouts and drawing changes. A
 * receiver asks which alternative it holds, as ChartHost::_onStatus does with std::get_if. Every
 * type has value equality, which the variants need before they can be compared themselves.
 */
#pragma once

#include "chart/chart_tools_state.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>
#include <variant>

namespace qk {

// Status events of the chart page, for the chart host.
struct ChartReady {
  // False makes the host show a failure although the page is ready; true clears a failure shown
  // earlier.
  bool adapter = false;
  bool operator==(const ChartReady&) const = default;
};
// With no members, two of these always compare equal, so equality tells the kind of event but not
// one occurrence from another.
struct ChartPageAck {
  bool operator==(const ChartPageAck&) const = default;
};
struct ChartPageDrawn {
  bool operator==(const ChartPageDrawn&) const = default;
};
struct ChartFailed {
  QString code;
  std::optional<QString> detail;
  // Every code except "script" is fatal, so a newly added code covers the chart with the failure
  // text unless it is exempted here.
  bool fatal() const { return code != QLatin1String("script"); }
  bool operator==(const ChartFailed&) const = default;
};
using ChartBridgeStatus = std::variant<ChartReady, ChartPageAck, ChartPageDrawn, ChartFailed>;

struct ChartBarReadout {
  QString o, h, l, c;
  bool operator==(const ChartBarReadout&) const = default;
};
struct ChartChipValue {
  std::optional<QString> color;
  QString text;
  bool operator==(const ChartChipValue&) const = default;
};
struct ChartChipReadout {
  QString label;
  std::optional<QString> color;
  QList<ChartChipValue> values;
  bool operator==(const ChartChipReadout&) const = default;
};

// User actions the page reports.
struct ChartNeedOlderBars { int64_t toUs = 0; bool operator==(const ChartNeedOlderBars&) const = default; };
struct ChartLineDrag {
  QString id;
  int64_t price = 0;
  bool released = false;
  bool lower = false;
  bool operator==(const ChartLineDrag&) const = default;
};
struct ChartLineClose {
  QString id;
  // Each coordinate is optional by itself, so test both before using them as a position.
  std::optional<double> x, y;
  bool operator==(const ChartLineClose&) const = default;
};
struct ChartContextMenu { double x = 0, y = 0; bool operator==(const ChartContextMenu&) const = default; };
struct ChartAtLatest { bool value = false; bool operator==(const ChartAtLatest&) const = default; };
struct ChartReadout {
  std::optional<ChartBarReadout> bar;
  QList<std::pair<QString, ChartChipReadout>> chips;  // by instance id, in report order
  bool crosshair = false;
  // Chips are compared as a list, so the same chips reported in another order make a different
  // readout.
  bool operator==(const ChartReadout&) const = default;
};
struct ChartPointerDown { bool operator==(const ChartPointerDown&) const = default; };
struct ChartEmptyTap { bool operator==(const ChartEmptyTap&) const = default; };
struct ChartHistoryKey {
  QString key;
  bool ctrl = false, meta = false, shift = false;
  bool operator==(const ChartHistoryKey&) const = default;
};
struct ChartKeyTyped { QString key; bool operator==(const ChartKeyTyped&) const = default; };

// Drawing events.
struct ChartDrawingsChanged { bool operator==(const ChartDrawingsChanged&) const = default; };
struct ChartDrawingAdded {
  ChartDrawing drawing;
  QString symbol;
  bool operator==(const ChartDrawingAdded&) const = default;
};
struct ChartDrawingDeleted {
  ChartDrawing drawing;
  int index = 0;
  QString symbol;
  bool operator==(const ChartDrawingDeleted&) const = default;
};
struct ChartDrawingMoved {
  QString id;
  // Both ends of the move travel in the event, so either state can be restored without reading the
  // drawing.
  QList<ChartDrawingPoint> from, to;
  QString symbol;
  bool operator==(const ChartDrawingMoved&) const = default;
};
struct ChartDrawingLocked { bool operator==(const ChartDrawingLocked&) const = default; };

using ChartUserAction =
    std::variant<ChartNeedOlderBars, ChartLineDrag, ChartLineClose, ChartContextMenu, ChartAtLatest,
                 ChartReadout, ChartPointerDown, ChartEmptyTap, ChartHistoryKey, ChartKeyTyped,
                 ChartDrawingsChanged, ChartDrawingAdded, ChartDrawingDeleted, ChartDrawingMoved,
                 ChartDrawingLocked>;

}  // namespace qk
