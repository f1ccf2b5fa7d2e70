/*
 * Keeps the undo and redo steps of drawings and decides whether a step or a key chord may run. A
 * step is a value that carries its symbol and the data needed to go either way; nothing here
 * changes a chart, so the caller takes a step, checks it against the current drawings and applies
 * it. Both lists mix the steps of different symbols, and taking one searches for the wanted symbol
 * from the newest end.
 */
#include "chart/tile/drawing_history.h"

#include <algorithm>

namespace qk {

// Overwrites all three look fields, even with unset values, so a look without a colour clears the
// drawing's colour. Everything else, such as the points, is kept from `d`.
ChartDrawing DrawingLook::applyTo(const ChartDrawing& d) const {
  ChartDrawing out = d;
  out.color = color;
  out.width = width;
  out.locked = locked;
  return out;
}

QString DrawingLook::text() const {
  return QStringLiteral("DrawingLook(") + color.value_or(QStringLiteral("null")) + QStringLiteral(", ") +
         (width ? QString::number(*width) : QStringLiteral("null")) + QStringLiteral(", locked: ") +
         (locked ? QStringLiteral("true") : QStringLiteral("false")) + QLatin1Char(')');
}

QString stepSymbol(const DrawingStep& step) {
  return std::visit([](const auto& s) { return s.symbol; }, step);
}

namespace {

// The pointer leads into the list and holds only while the list is alive and unchanged.
const ChartDrawing* findDrawing(const QList<ChartDrawing>& drawings, const QString& id) {
  for (const auto& d : drawings)
    if (d.id == id) return &d;
  return nullptr;
}

}  // namespace

bool stepApplies(const DrawingStep& step, const QList<ChartDrawing>& drawings, bool undo) {
  // Undoing an addition needs the drawing present, redoing it needs it absent; a deletion is the
  // mirror image.
  if (auto* s = std::get_if<DrawingAdded>(&step)) return bool(findDrawing(drawings, s->drawing.id)) == undo;
  if (auto* s = std::get_if<DrawingDeleted>(&step)) return bool(findDrawing(drawings, s->drawing.id)) != undo;
  if (auto* s = std::get_if<DrawingMoved>(&step)) {
    const ChartDrawing* d = findDrawing(drawings, s->id);
    // A move also needs the same number of points as were recorded before it.
    return d && d->points.size() == s->from.size();
  }
  const auto& s = std::get<DrawingStyled>(step);
  return findDrawing(drawings, s.id) != nullptr;
}

std::optional<HistoryKey> historyKeyOf(bool primary, const QString& key, bool other, bool shift) {
  if (!primary || other) return std::nullopt;
  if (key.toLower() != QLatin1String("z")) return std::nullopt;
  return shift ? HistoryKey::redo : HistoryKey::undo;
}

void DrawingHistory::add(DrawingStep step) {
  _redo.clear();
  pushUndo(std::move(step));
}

// Leaves the redo list alone, unlike add(), so a redone step can return here without losing the
// redo steps still waiting. The 51st step pushes out the oldest.
void DrawingHistory::pushUndo(DrawingStep step) {
  _undo << std::move(step);
  while (_undo.size() > kMaxUndo) _undo.removeFirst();
}

bool DrawingHistory::hasFor(const QString& symbol) const {
  return std::any_of(_undo.begin(), _undo.end(), [&](const DrawingStep& s) { return stepSymbol(s) == symbol; });
}

void DrawingHistory::clear() {
  _undo.clear();
  _redo.clear();
}

bool DrawingHistory::remove(const DrawingStep& step) {
  const qsizetype i = _undo.indexOf(step);
  if (i < 0) return false;
  _undo.removeAt(i);
  return true;
}

std::optional<DrawingStep> DrawingHistory::_takeLast(bool undo, const QString& symbol) {
  QList<DrawingStep>& list = undo ? _undo : _redo;
  // Steps of other symbols are skipped and keep their place and order.
  for (qsizetype i = list.size() - 1; i >= 0; --i) {
    if (stepSymbol(list[i]) == symbol) {
      DrawingStep s = list[i];
      list.removeAt(i);
      return s;
    }
  }
  return std::nullopt;
}

bool ChordGuard::accept(HistoryKey key, ChordSource source) {
  const int64_t now = _clock.monotonicUs();
  // Drops a chord only when the other source sent the same key less than 50 ms after the last
  // accepted one. App at 0 ms, then page at 30 ms: the second is dropped and not recorded. Two
  // presses from one source both pass, however close.
  if (_lastKey == key && _lastSource && *_lastSource != source && _lastAt && now - *_lastAt < kWindowUs) return false;
  _lastKey = key;
  _lastSource = source;
  _lastAt = now;
  return true;
}

const Clock& chordClock() { return Clock::system(); }

}  // namespace qk
