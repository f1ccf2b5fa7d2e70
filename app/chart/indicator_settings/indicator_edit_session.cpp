/*
 * Holds a working copy of one indicator's settings and passes it to the chart as a preview, a
 * commit or a cancel. The session ends once, by commit or cancel, and later edits and saves are
 * refused. Listeners redraw from the changed signal.
 */
#include "chart/indicator_settings/indicator_edit_session.h"

#include "chart/adapters/chart_adapter.h"
#include "chart/chart_tools_state.h"

#include <QPointer>

namespace qk {

// The cast gives null for a bridge that is no QObject; its lifetime cannot be tracked, so it
// counts as alive. `initial` is copied before it is moved, which relies on `_initial` being
// declared before `_current`.
IndicatorEditSession::IndicatorEditSession(ChartAdapter& bridge, IndicatorDefaultsSaver defaults,
                                           IndicatorSettings initial)
    : _bridge(bridge),
      _bridgeObject(dynamic_cast<QObject*>(&bridge)),
      _bridgeLife(_bridgeObject),
      _defaults(std::move(defaults)),
      _initial(initial),
      _current(std::move(initial)) {}

std::unique_ptr<IndicatorEditSession> IndicatorEditSession::open(ChartAdapter& bridge,
                                                                 IndicatorDefaultsSaver defaults,
                                                                 const QString& instanceId) {
  for (const ChartIndicator& i : bridge.tools().value().indicators) {
    if (i.id() != instanceId) continue;
    auto settings = i.resolved();
    if (!settings) return nullptr;
    return std::unique_ptr<IndicatorEditSession>(
        new IndicatorEditSession(bridge, std::move(defaults), *settings));
  }
  return nullptr;
}

void IndicatorEditSession::change(const Change& f) {
  if (_finished) return;
  _current = f(_current);
  // Invalid settings stay for the tabs to show; the chart keeps the last valid preview.
  if (_current.validate().isEmpty() && _bridgeAlive()) _bridge.previewIndicator(_current);
  emit changed();
}

bool IndicatorEditSession::commit() {
  if (_finished || !_current.validate().isEmpty()) return false;
  // Set before the bridge call, so a call back into the session from there finds it finished.
  _finished = true;
  if (_bridgeAlive()) _bridge.commitIndicator(_current);
  emit changed();
  return true;
}

void IndicatorEditSession::cancel() {
  if (_finished) return;
  _finished = true;
  if (_bridgeAlive()) _bridge.cancelIndicatorPreview(instanceId());
  emit changed();
}

void IndicatorEditSession::saveAsMyDefault(std::function<void(bool)> done) {
  // A finished session, invalid settings or an unset saver answers false at once.
  if (_finished || !_current.validate().isEmpty() || !_defaults.saveMyDefault) {
    if (done) done(false);
    return;
  }
  _defaults.saveMyDefault(_current, _life.guard([this, done = std::move(done)] {
    emit changed();
    if (done) done(true);
  }));
}

void IndicatorEditSession::resetToStandard() {
  // Runs as an ordinary change, so it is previewed and can still be cancelled.
  change([](const IndicatorSettings& s) { return s.standardSettings(); });
}

}  // namespace qk
