/*
 * Collects the height around a toolbox list and the height of each of its rows, and adds them up
 * to the height at which the whole list fits. A scope attached to a host widget carries the sink
 * and the panel's height; lists and rows find it by walking up their parents. A wrapped list
 * reports only the space around itself while its row wrappers report one by one, whereas a painted
 * list reports both in one go. Hiding a list empties the sink, so lists and rows report again when
 * shown.
 */
#include "shell/toolbox_fit.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <QtNumeric>
#include <algorithm>
#include <cmath>

namespace qk {

// A value outside the enum falls through to a null string.
QString toolboxTabName(ToolboxTab tab) {
  switch (tab) {
    case ToolboxTab::trade: return QStringLiteral("trade");
    case ToolboxTab::history: return QStringLiteral("history");
    case ToolboxTab::alerts: return QStringLiteral("alerts");
    case ToolboxTab::journal: return QStringLiteral("journal");
  }
  return {};
}

// ---- ToolboxFitSink ----

std::optional<double> ToolboxFitSink::fit() const {
  // No answer until the surroundings and every row are known. With chrome 60 and three rows of 24
  // the result is 60 + 72 = 132; while one row is still NaN there is none.
  if (!_chrome || _count <= 0 || _heights.size() < _count) return std::nullopt;
  // The outer optional says whether the total was worked out, the inner one whether it exists, so
  // a missing row is cached as well. Any path that changes the heights or the count must go
  // through _notify(), which drops this cache.
  if (!_sum) {
    double sum = 0;
    for (int i = 0; i < _count && !std::isnan(sum); ++i) sum += _heights[i];
    _sum = std::isnan(sum) ? std::nullopt : std::optional<double>(sum);
  }
  if (!*_sum) return std::nullopt;
  return *_chrome + **_sum;
}

void ToolboxFitSink::setChrome(double height) {
  if (_chrome == height) return;
  _chrome = height;
  _notify();
}

void ToolboxFitSink::setItem(int index, int count, double height) {
  bool changedCount = false;
  if (count != _count) {
    _count = count;
    // Rows beyond a smaller count are dropped, so that their old heights cannot return when the
    // count grows again.
    if (_heights.size() > std::max(count, 0)) _heights.resize(std::max(count, 0));
    changedCount = true;
  }
  if (index >= 0 && (index >= _heights.size() || _heights[index] != height)) {
    // Rows may report in any order: if row 2 comes first, rows 0 and 1 are filled with NaN and
    // hold back the sum until they report.
    if (index >= _heights.size()) _heights.resize(index + 1, qQNaN());
    _heights[index] = height;
    _notify();
    return;
  }
  // Reached when the row's own height is unchanged; a new count alone still alters the fit.
  if (changedCount) _notify();
}

void ToolboxFitSink::setAll(double chrome, const QList<double>& heights) {
  const int count = int(heights.size());
  if (_chrome == chrome && _count == count && _heights == heights) return;
  _chrome = chrome;
  _count = count;
  _heights = heights;
  _notify();
}

void ToolboxFitSink::clear() {
  if (!_chrome && _count == 0) return;
  _chrome.reset();
  _count = 0;
  _heights.clear();
  _notify();
}

// ---- ToolboxFitScope ----

ToolboxFitScope::ToolboxFitScope(QWidget* host, ToolboxFitSink* sink, double height)
    : QObject(host), _sink(sink), _height(height) {
  setObjectName(QStringLiteral("ToolboxFitScope"));
}

void ToolboxFitScope::update(ToolboxFitSink* sink, double height) {
  if (_sink == sink && _height == height) return;
  _sink = sink;
  _height = height;
  emit changed();
}

ToolboxFitScope* ToolboxFitScope::maybeOf(const QWidget* place) {
  for (const QWidget* w = place; w; w = w->parentWidget()) {
    // Only direct children count, so a scope applies to its host and what lies below it, and the
    // nearest one wins.
    if (auto* s = w->findChild<ToolboxFitScope*>(QString(), Qt::FindDirectChildrenOnly)) return s;
  }
  return nullptr;
}

// ---- FitWatch ----

FitWatch::FitWatch(QWidget* list, Rows rows) : QObject(list), _list(list), _rows(std::move(rows)) {
  list->installEventFilter(this);
}

FitWatch::~FitWatch() {
  if (_reportedTo) _reportedTo->clear();
}

void FitWatch::report() {
  if (!_list->isVisible()) return;
  // The search starts above the list, and the sink is remembered so that hiding or destroying the
  // list clears the one it reported to.
  ToolboxFitScope* scope = ToolboxFitScope::maybeOf(_list->parentWidget());
  if (!scope || !scope->sink()) return;
  ToolboxFitSink* sink = scope->sink();
  _reportedTo = sink;
  if (!_rows) {
    // With a panel of 300 and a list of 240, the chrome is 60. The rows arrive separately through
    // FitItem.
    sink->setChrome(scope->height() - _list->height());
    return;
  }
  const FitRows rows = _rows();
  if (rows.heights.isEmpty() && sink->count() != 0) sink->clear();
  sink->setAll(scope->height() - _list->height() + rows.lead, rows.heights);
}

bool FitWatch::eventFilter(QObject* watched, QEvent* event) {
  if (watched != _list) return false;
  if (event->type() == QEvent::Resize || event->type() == QEvent::Show) {
    report();
  } else if (event->type() == QEvent::Hide) {
    // A tab that no longer shows a list offers no fit height.
    QPointer<ToolboxFitSink> sink = _reportedTo;
    QPointer<QWidget> list(_list);
    // The check waits for the event loop, so a list hidden and shown again in the same turn keeps
    // its report. Both pointers are guarded because either object may be gone by then.
    QTimer::singleShot(0, [sink, list] {
      if (sink && !(list && list->isVisible())) sink->clear();
    });
  }
  return false;
}

// ---- FitList ----

FitList::FitList(QWidget* child, QWidget* parent) : QWidget(parent), _child(child) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(child);
  new FitWatch(this);
}

// ---- FitItem ----

FitItem::FitItem(int index, int count, QWidget* child, QWidget* parent)
    : QWidget(parent), _index(index), _count(count), _child(child) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(child);
}

// A row that moves keeps its size and gets no resize event, so the new position has to be reported
// from here.
void FitItem::setIndex(int index, int count) {
  _index = index;
  _count = count;
  _report();
}

void FitItem::resizeEvent(QResizeEvent*) { _report(); }
// Shown again after its list was hidden (which cleared the sink).
void FitItem::showEvent(QShowEvent*) { _report(); }

void FitItem::_report() {
  ToolboxFitScope* scope = ToolboxFitScope::maybeOf(parentWidget());
  if (!scope || !scope->sink()) return;
  scope->sink()->setItem(_index, _count, height());
}

}  // namespace qk
