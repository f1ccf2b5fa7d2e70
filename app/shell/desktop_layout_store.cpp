/*
 * Converts the window layout to JSON and back, and moves it between memory and the settings
 * database with coroutines. The first load() starts one read and a deadline timer; whichever ends
 * first settles the store and releases the waiting callers. save() changes the layout in memory at
 * once and leaves the writing to a loop that first waits for the read, then writes until the
 * stored copy equals the current layout. The store can be destroyed while a coroutine is
 * suspended, so a life token is checked after a wait before members are used again.
 */
#include "shell/desktop_layout_store.h"

#include <QFile>
#include <QTimer>
#include <cmath>
#include <nlohmann/json.hpp>
#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotimer.h>
#include <stdexcept>

#include "core/clock.h"
#include "core/connection/async_limit.h"
#include "core/connection/connection_scope.h"
#include "core/log.h"
#include "core/platform/app_folders.h"
#include "core/platform/file_worker.h"
#include "settings/settings_db.h"

namespace qk {

namespace {

using Json = nlohmann::ordered_json;

// Whole values become JSON integers, so 240.0 is written as 240. The bound lies just under 2^53,
// where a double still holds every integer exactly, and keeps the cast in range. A non-finite
// value is dumped as null, which decoding reads as absent.
Json sizeValue(double v) {
  if (std::isfinite(v) && v == std::floor(v) && std::abs(v) < 9.0e15) return Json(int64_t(v));
  return Json(v);
}

// A missing key, a wrong type and a non-finite number all give nullopt, so one bad field costs
// only itself and the caller keeps its default.
std::optional<double> finiteNumber(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_number()) return std::nullopt;
  const double v = it->get<double>();
  if (!std::isfinite(v)) return std::nullopt;
  return v;
}

std::optional<bool> boolean(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_boolean()) return std::nullopt;
  return it->get<bool>();
}

double clampTo(double v, double lo, double hi) { return std::max(lo, std::min(v, hi)); }

const QString kLogPrefix = QStringLiteral("desktop layout: ");

// Waits until `sender` emits `signal` or `store` is destroyed. The wait
// touches neither afterwards, so a store that goes ends its waits instead
// of leaving them suspended for good; they resume on a later turn.
template <typename Sender, typename Signal>
QCoro::Task<> signalOrGone(Sender* sender, Signal signal, QObject* store) {
  // The coroutine frame owns the only strong reference. The slots hold a weak one, because a
  // functor stored in a connection of `wake` that also owned `wake` would keep it alive for good.
  auto wake = std::make_shared<AsyncSignal>();
  const std::weak_ptr<AsyncSignal> weak = wake;
  const auto fire = [weak] {
    if (auto w = weak.lock()) w->fire();
  };
  QObject::connect(sender, signal, wake.get(), fire);
  QObject::connect(store, &QObject::destroyed, wake.get(), fire);
  co_await qCoro(wake.get(), &AsyncSignal::fired);
}

}  // namespace

QString encodeDesktopLayout(const DesktopLayout& l) {
  Json j = Json::object();
  j["v"] = 1;
  j["mw"] = sizeValue(l.marketWatchWidth);
  j["mwOpen"] = l.marketWatchOpen;
  j["tb"] = sizeValue(l.toolboxHeight);
  j["tbOpen"] = l.toolboxOpen;
  // An unset height is written as null, which decoding treats as no number, leaving infoHeight at
  // its default.
  j["info"] = l.infoHeight ? sizeValue(*l.infoHeight) : Json(nullptr);
  j["infoOpen"] = l.infoOpen;
  return QString::fromStdString(j.dump());
}

DesktopLayout decodeDesktopLayout(const QString& text) {
  // With exceptions switched off, broken text gives a discarded value instead of a throw.
  const Json j = Json::parse(text.toStdString(), nullptr, false);
  if (j.is_discarded() || !j.is_object()) return DesktopLayout::defaults();
  const std::optional<double> version = finiteNumber(j, "v");
  if (!version || *version != 1) return DesktopLayout::defaults();
  namespace ls = layout_sizes;
  DesktopLayout l;
  // A size outside the limits is pulled to the nearest one rather than dropped; an info height of
  // 1500, for example, becomes 1000.
  if (auto mw = finiteNumber(j, "mw")) l.marketWatchWidth = clampTo(*mw, ls::marketWatchMin, ls::marketWatchMax);
  l.marketWatchOpen = boolean(j, "mwOpen").value_or(true);
  if (auto tb = finiteNumber(j, "tb")) l.toolboxHeight = clampTo(*tb, ls::toolboxMin, ls::toolboxMax);
  l.toolboxOpen = boolean(j, "tbOpen").value_or(true);
  if (auto info = finiteNumber(j, "info")) l.infoHeight = clampTo(*info, ls::infoMin, 1000);
  l.infoOpen = boolean(j, "infoOpen").value_or(false);
  return l;
}

DesktopLayoutStore::DesktopLayoutStore(Opener opener, Clock& clock, Timing timing, QObject* parent)
    : QObject(parent), _opener(std::move(opener)), _clock(clock), _timing(std::move(timing)) {}

// Runs before any member is destroyed, so tokens held by suspended coroutines already test false.
DesktopLayoutStore::~DesktopLayoutStore() { _life.end(); }

QCoro::Task<> DesktopLayoutStore::load() {
  if (!_readStarted) {
    _readStarted = true;
    _deadline = _clock.createTimer(this);
    connect(_deadline.get(), &Timer::timeout, this, [this] {
      if (_settled) return;
      // Tells a read that is still running to drop its result, so the layout does not change under
      // the user after the deadline.
      _gaveUp = true;
      if (!_stored) _stored = DesktopLayout::defaults();
      _loaded = true;
      logLine(kLogPrefix + QStringLiteral("the stored layout did not arrive within %1 ms; using the defaults for this "
                                          "session")
                               .arg(_timing.readDeadline.count()));
      _settle();
    });
    _deadline->start(_timing.readDeadline);
    // Store and token are passed as parameters because a coroutine copies those into its frame;
    // captures would die with this temporary lambda. The task starts at once and runs on without
    // being awaited.
    [](DesktopLayoutStore* self, QkLifeToken life) -> QCoro::Task<> {
      co_await self->_read();
      if (!life) co_return;
      if (self->_deadline) self->_deadline->stop();
      self->_settle();
    }(this, _life.token());
  }
  // The read may have settled already, and a wait for a signal that was sent earlier would not
  // end.
  if (_settled) co_return;
  co_await signalOrGone(this, &DesktopLayoutStore::settled, this);
}

void DesktopLayoutStore::_settle() {
  if (_settled) return;
  // Set before the signal, so a slot that calls load() returns at once.
  _settled = true;
  emit settled();
}

QCoro::Task<> DesktopLayoutStore::_read() {
  const QkLifeToken life = _life.token();
  try {
    std::shared_ptr<SettingsDb> db = co_await _opener();
    if (!life) co_return;
    if (db && !_gaveUp) {
      const std::optional<QString> stored = co_await db->pref(kPrefKey);
      if (!life || _gaveUp) co_return;
      if (!stored) {
        const std::optional<DesktopLayout> migrated = co_await _migrateOldInfoFile(db);
        if (!life || _gaveUp) co_return;
        if (migrated && !_savedEarly) _layout = *migrated;
      } else {
        // A save made while the read ran wins over the stored value.
        _stored = decodeDesktopLayout(*stored);
        if (!_savedEarly) _layout = *_stored;
      }
    }
  } catch (...) {
    if (!life) co_return;
    logLine(kLogPrefix + QStringLiteral("could not read the stored layout: ") + describeError(std::current_exception()));
  }
  if (_gaveUp) co_return;
  // Nothing stored, or a failed read, counts as the defaults being stored, so saving an unchanged
  // default layout writes nothing.
  if (!_stored) _stored = DesktopLayout::defaults();
  _loaded = true;
}

// Turns the old one-word file into a stored layout. The database write comes before the file is
// removed, so a failed write leaves the file for another run; the migrated value is returned in
// either case.
QCoro::Task<std::optional<DesktopLayout>> DesktopLayoutStore::_migrateOldInfoFile(std::shared_ptr<SettingsDb> db) {
  const QkLifeToken life = _life.token();
  const QString oldFile = appSupportDirectory() + QStringLiteral("/") + kOldInfoFile;
  auto reading = fileWork<std::optional<QString>>([oldFile]() -> std::optional<QString> {
    QFile file(oldFile);
    if (!file.exists() || !file.open(QIODevice::ReadOnly)) return std::nullopt;
    return QString::fromUtf8(file.readAll());
  });
  const std::optional<QString> content = co_await std::move(reading);
  if (!content) co_return std::nullopt;
  // Surrounding whitespace is ignored: "open\n" gives an open info panel, any other word a closed
  // one.
  const DesktopLayout migrated = DesktopLayout::defaults().copyWith({.infoOpen = content->trimmed() == u"open"});
  try {
    auto storing = db->setPref(kPrefKey, encodeDesktopLayout(migrated));
    co_await std::move(storing);
    if (!life) co_return migrated;
    _stored = migrated;
    auto removing = onFileWorker([oldFile] {
      QFile file(oldFile);
      if (!file.remove()) throw std::runtime_error(file.errorString().toStdString());
    });
    co_await std::move(removing);
  } catch (...) {
    if (life) {
      logLine(kLogPrefix + QStringLiteral("could not move the old info state: ") +
              describeError(std::current_exception()));
    }
  }
  co_return migrated;
}

QCoro::Task<> DesktopLayoutStore::save(DesktopLayout layout) {
  _layout = layout;
  if (!_settled) _savedEarly = true;
  if (!_writing) {
    // With no writer running and nothing changed there is no work. A running writer needs only the
    // new _layout, since it compares again after its write.
    if (_stored && layout == *_stored) co_return;
    _writing = true;
    [](DesktopLayoutStore* self, QkLifeToken life) -> QCoro::Task<> {
      co_await self->_writeUntilStored();
      if (!life) co_return;
      // Cleared before the signal, so a save() made from a slot starts a new writer.
      self->_writing = false;
      emit self->writerEnded();
    }(this, _life.token());
  }
  if (!_writing) co_return;
  co_await signalOrGone(this, &DesktopLayoutStore::writerEnded, this);
}

QCoro::Task<> DesktopLayoutStore::_sleep(std::chrono::milliseconds d) {
  std::unique_ptr<Timer> timer = _clock.createTimer();
  timer->start(d);
  // A store that goes needs no retry: the sleep ends with it.
  co_await signalOrGone(timer.get(), &Timer::timeout, this);
}

QCoro::Task<> DesktopLayoutStore::_writeUntilStored() {
  const QkLifeToken life = _life.token();
  {
    // One turn of the event loop, so saves of this turn coalesce.
    QTimer yield;
    yield.setSingleShot(true);
    yield.start(0);
    co_await yield;  // the timer's own awaiter: its timeout signal carries a private argument
  }
  if (!life) co_return;
  // Until the read settles, _stored is not known and the comparison below would mean nothing.
  co_await ready();
  if (!life) co_return;
  size_t failures = 0;
  while (!_stored || _layout != *_stored) {
    // A copy, because _layout can change during the write. If B and then C are saved while A is
    // written, the next pass writes only C.
    const DesktopLayout writing = _layout;
    std::exception_ptr error;
    try {
      co_await _write(encodeDesktopLayout(writing));
    } catch (...) {
      // Kept for later because co_await is not allowed inside a catch handler.
      error = std::current_exception();
    }
    if (!life) co_return;
    if (!error) {
      _stored = writing;
      continue;
    }
    // With the default delays, failed tries are followed by waits of 200, 500 and 1000 ms; the
    // fourth failure finds failures at 3 and ends the loop.
    if (failures >= _timing.retryDelays.size()) {
      logLine(kLogPrefix + QStringLiteral("could not save the layout after %1 tries (").arg(failures + 1) +
              errorTypeName(error) + QStringLiteral("); it stays pending until the next save"));
      co_return;
    }
    co_await _sleep(_timing.retryDelays[failures]);
    if (!life) co_return;
    ++failures;
  }
}

QCoro::Task<> DesktopLayoutStore::_write(QString text) {
  std::shared_ptr<SettingsDb> db = co_await _opener();
  // Thrown so that a missing database takes the same retry path as a failed write.
  if (!db) throw StateError("no local store on this device");
  co_await db->setPref(kPrefKey, text);
}

}  // namespace qk
