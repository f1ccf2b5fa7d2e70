#pragma once

#include "chart/chart_tools_state.h"
#include "core/clock.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>
#include <variant>

namespace qk {

// The look of a drawing that a style change may alter.
struct DrawingLook {
  std::optional<QString> color;
  std::optional<int64_t> width;
  bool locked = false;
  bool operator==(const DrawingLook&) const = default;
  static DrawingLook of(const ChartDrawing& d) { return {d.color, d.width, d.locked}; }
  ChartDrawing applyTo(const ChartDrawing& d) const;
  QString text() const;
};

struct DrawingAdded {
  QString symbol;
  ChartDrawing drawing;
  int index = 0;
  bool operator==(const DrawingAdded&) const = default;
};
struct DrawingDeleted {
  QString symbol;
  ChartDrawing drawing;
  int index = 0;
  bool operator==(const DrawingDeleted&) const = default;
};
struct DrawingMoved {
  QString symbol;
  QString id;
  QList<ChartDrawingPoint> from, to;
  bool operator==(const DrawingMoved&) const = default;
};
struct DrawingStyled {
  QString symbol;
  QString id;
  DrawingLook before, after;
  bool operator==(const DrawingStyled&) const = default;
};
using DrawingStep = std::variant<DrawingAdded, DrawingDeleted, DrawingMoved, DrawingStyled>;
QString stepSymbol(const DrawingStep& step);

enum class HistoryKey { undo, redo };
enum class ChordSource { app, page };

// Whether a step can still be undone (undo true) or redone over the
// chart's current drawings.
bool stepApplies(const DrawingStep& step, const QList<ChartDrawing>& drawings, bool undo);

// The history key of a chord: Ctrl (the primary modifier on this
// platform) with Z, Shift for redo; any other chord gives none.
std::optional<HistoryKey> historyKeyOf(bool primary, const QString& key, bool other, bool shift);

// Undo and redo steps of one tile, over every symbol; at most 50 undo steps.
class DrawingHistory {
 public:
  static constexpr int kMaxUndo = 50;

  // Records a new step: the redo list empties.
  void add(DrawingStep step);
  void pushUndo(DrawingStep step);
  void pushRedo(DrawingStep step) { _redo << std::move(step); }
  bool hasFor(const QString& symbol) const;
  void clear();
  // Removes one step equal to `step` from the undo list; false when absent.
  bool remove(const DrawingStep& step);
  // Takes the newest step of `symbol` from the undo (or redo) list.
  std::optional<DrawingStep> _takeLast(bool undo, const QString& symbol);

  const QList<DrawingStep>& undoSteps() const { return _undo; }
  const QList<DrawingStep>& redoSteps() const { return _redo; }

 private:
  QList<DrawingStep> _undo;
  QList<DrawingStep> _redo;
};

// Runs a chord once when it reaches the tile both from the program's keys
// and from the page within 50 ms.
class ChordGuard {
 public:
  static constexpr int64_t kWindowUs = 50'000;
  explicit ChordGuard(const Clock& clock) : _clock(clock) {}
  bool accept(HistoryKey key, ChordSource source);

 private:
  const Clock& _clock;
  std::optional<HistoryKey> _lastKey;
  std::optional<ChordSource> _lastSource;
  std::optional<int64_t> _lastAt;
};

// The one monotonic clock every chord guard of the program reads.
const Clock& chordClock();

}  // namespace qk
