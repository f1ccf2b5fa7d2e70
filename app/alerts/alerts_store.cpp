/*
 * Holds the signed-in account's alerts in one list and merges three sources into it: the full list
 * read by refresh(), pushed messages, and the answers to its own create, replace and delete
 * requests. A connected session starts refresh(), which swaps in the whole list, while the other
 * paths patch single entries by alert id. Each coroutine tests its life token and _disposed after
 * the awaited call before it touches members, because the store may be gone when it resumes.
 * Whether an alert is active or fired rests on fired_us alone, with 0 meaning not fired.
 */
#include "alerts/alerts_store.h"

#include <QTimer>
#include <algorithm>

#include "core/connection/connection.h"
#include "core/log.h"

namespace qk {

AlertsStore::AlertsStore(Connection& connection, NowUs nowUs, std::function<QString()> newRequestId, QObject* parent)
    : QObject(parent),
      _connection(connection),
      _nowUs(std::move(nowUs)),
      _api(std::make_unique<ConnectionAlertsApi>(connection, std::move(newRequestId))) {
  qRegisterMetaType<FiredAlert>();
  _messages = connection.messages().listen(this, [this](const ServerMessagePtr& m) { _onMessage(m); });
  _session = connect(&connection.state(), &ObservableBase::changed, this, [this] { _onSession(); });
  // A session that is connected already may send no further change, so the first load is started
  // from here.
  _onSession();
}

AlertsStore::~AlertsStore() { dispose(); }

void AlertsStore::_changed() {
  if (!_disposed) emit changed();
}

int AlertsStore::_indexOf(uint64_t alertId) const {
  for (int i = 0; i < _alerts.size(); ++i) {
    if (_alerts[i].alert_id() == alertId) return i;
  }
  return -1;
}

// Overwrites by id or appends, so a create answer and a push for the same alert leave one entry,
// whichever comes first.
void AlertsStore::_put(const v0::AlertInfo& alert) {
  const int i = _indexOf(alert.alert_id());
  if (i >= 0) {
    // An answer taken up after the alert's fire push (both came in one
    // burst) must not make the fired alert active again.
    const int64_t firedUs = _alerts[i].fired_us();
    _alerts[i] = alert;
    if (alert.fired_us() == 0 && firedUs != 0) _alerts[i].set_fired_us(firedUs);
  } else {
    _alerts.push_back(alert);
  }
}

bool AlertsStore::_remove(uint64_t alertId) {
  const int i = _indexOf(alertId);
  if (i < 0) return false;
  _alerts.removeAt(i);
  return true;
}

QList<v0::AlertInfo> AlertsStore::active() const {
  QList<v0::AlertInfo> out;
  for (const auto& a : _alerts) {
    if (a.fired_us() == 0) out.push_back(a);
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const v0::AlertInfo& x, const v0::AlertInfo& y) { return x.created_us() > y.created_us(); });
  return out;
}

int AlertsStore::activeCount() const {
  return int(std::count_if(_alerts.begin(), _alerts.end(), [](const v0::AlertInfo& a) { return a.fired_us() == 0; }));
}

QList<v0::AlertInfo> AlertsStore::firedAlerts() const {
  QList<v0::AlertInfo> out;
  for (const auto& a : _alerts) {
    if (a.fired_us() != 0) out.push_back(a);
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const v0::AlertInfo& x, const v0::AlertInfo& y) { return x.fired_us() > y.fired_us(); });
  return out;
}

// An expiry of 0 means none, and the limit is inclusive: expires_us 1000 counts as expired when
// the clock reads 1000.
bool AlertsStore::isExpired(const v0::AlertInfo& alert) const {
  const int64_t expires = alert.spec().expires_us();
  return alert.fired_us() == 0 && expires != 0 && expires <= _nowUs();
}

void AlertsStore::_onSession() {
  if (_disposed) return;
  const SessionState& s = _connection.currentState();
  if (!s.is(SessionState::Kind::connected) || s.accountId() == 0) return;
  // Another account's alerts must not stay on show, so the list is emptied at once. A reconnect to
  // the same account keeps the list while it is read again.
  if (s.accountId() != _accountId) {
    _accountId = s.accountId();
    _alerts.clear();
    _phase = AlertsPhase::loading;
    _failure.reset();
    _refreshFailure.reset();
    _changed();
  }
  refresh();
}

QCoro::Task<void> AlertsStore::refresh() {
  if (_disposed) co_return;
  // Only the latest call may store its result. If calls 4 and 5 overlap, the answer to 4 finds
  // _generation at 5 and is dropped, even when it arrives last.
  const int generation = ++_generation;
  const bool wasLoaded = _phase == AlertsPhase::loaded;
  if (!wasLoaded) {
    _phase = AlertsPhase::loading;
    _failure.reset();
    _changed();
  }
  const QkLifeToken life = _life.token();
  std::optional<AlertsFailure> failed;
  QList<v0::AlertInfo> list;
  try {
    list = co_await _api->list();
  } catch (const AlertsException& e) {
    failed = e.failure();
  } catch (const std::exception& e) {
    logLine(QStringLiteral("alerts: the list could not be read: ") + QString::fromUtf8(e.what()));
    failed = AlertsFailure::unavailable;
  }
  if (!life || _disposed || generation != _generation) co_return;
  if (failed) {
    // A failed reread leaves the loaded list and phase alone and is reported through
    // refreshFailure(). Only a store without a loaded list goes to failed.
    if (wasLoaded) {
      _refreshFailure = failed;
    } else {
      _phase = AlertsPhase::failed;
      _failure = failed;
    }
  } else {
    _alerts = std::move(list);
    _phase = AlertsPhase::loaded;
    _failure.reset();
    _refreshFailure.reset();
  }
  _changed();
}

void AlertsStore::_onMessage(const ServerMessagePtr& m) {
  if (_disposed) return;
  if (m->has_alert_info()) {
    _put(m->alert_info());
    _changed();
    return;
  }
  if (!m->has_alert_fired()) return;
  const v0::AlertFired& event = m->alert_fired();
  // A push for an alert not held is still told on, with info left empty.
  FiredAlert f{event, std::nullopt};
  const int i = _indexOf(event.alert_id());
  if (i >= 0) {
    v0::AlertInfo copy = _alerts[i];
    // A push without a time takes the local clock, since a fired_us of 0 would leave the alert
    // among the active ones.
    copy.set_fired_us(event.ts_us() != 0 ? event.ts_us() : _nowUs());
    _alerts[i] = copy;
    f.info = copy;
    _changed();
  }
  // Told after the change notification, in push order.
  QTimer::singleShot(0, this, [this, f] {
    if (!_disposed) emit fired(f);
  });
}

QCoro::Task<v0::AlertInfo> AlertsStore::create(v0::AlertSet spec) {
  const QkLifeToken life = _life.token();
  v0::AlertInfo created = co_await _api->create(std::move(spec));
  if (life && !_disposed) {
    _put(created);
    _changed();
  }
  co_return created;
}

QCoro::Task<v0::AlertInfo> AlertsStore::replace(v0::AlertInfo old, v0::AlertSet spec) {
  const QkLifeToken life = _life.token();
  try {
    v0::AlertInfo created = co_await _api->replace(old.alert_id(), std::move(spec));
    if (life && !_disposed) {
      // Both edits come before the one change signal, so listeners see neither a gap nor a double.
      _remove(old.alert_id());
      _put(created);
      _changed();
    }
    co_return created;
  } catch (const ReplaceIncomplete& e) {
    // The new alert exists but the old one was not removed, so both are held and the caller still
    // gets the exception.
    if (life && !_disposed) {
      _put(e.created());
      _changed();
    }
    throw;
  }
}

QCoro::Task<void> AlertsStore::deleteAlert(v0::AlertInfo alert) {
  const QkLifeToken life = _life.token();
  std::optional<AlertsFailure> failed;
  try {
    co_await _api->deleteAlert(alert.alert_id());
  } catch (const AlertsException& e) {
    failed = e.failure();
  }
  if (failed) {
    // The alert stays, but the gateway's list may differ from ours now (a
    // refusal, or no answer): read it again. Offline, nothing can be read.
    if (life && !_disposed && *failed != AlertsFailure::offline) refresh();
    throw AlertsException(*failed);
  }
  // No signal goes out if the alert has already left the list, for example through a refresh.
  if (life && !_disposed && _remove(alert.alert_id())) _changed();
}

void AlertsStore::dispose() {
  if (_disposed) return;
  // Set first, so that calls and timers still pending stop at their checks. firedDone() is emitted
  // directly and so still goes out. A second call, such as the destructor's, returns early.
  _disposed = true;
  disconnect(_session);
  _connection.messages().unlisten(_messages);
  emit firedDone();
  _api->close();
}

}  // namespace qk
