/*
 * Holds the device preferences and the current account's settings in memory, fills them from the
 * local database, and sends account changes through the connection. The constructor connects the
 * listeners and then starts the load. After that, session changes pick the account, a settings
 * message replaces the cached value, and a theme change marks the theme dirty and starts the send
 * loop. Coroutines here can outlive the controller, so after a wait they test the life token
 * before touching members. Gateway writes also compare the account generation and server key
 * before changing local state, and the cached row is written after the value in memory.
 */
#include "settings/settings_controller.h"

#include <QTimer>
#include <coroutine>
#include <exception>
#include <utility>
#include <vector>

#include "core/clock.h"
#include "core/connection/connection.h"
#include "core/connection/request_answer.h"
#include "core/log.h"
#include "core/uuid.h"

namespace qk {

// Result of one theme send, with the coroutines waiting for it. It is held by shared_ptr, so
// waiters can still read the value after the controller has dropped its own pointer. A waiter that
// comes after finish() does not suspend at all.
struct SettingsController::SharedSave {
  bool done = false;
  SettingsSave value = SettingsSave::offline;
  std::vector<std::coroutine_handle<>> waiters;

  void finish(SettingsSave result) {
    done = true;
    value = result;
    // The list is moved out first, so the loop walks its own copy while resumed code runs.
    for (auto waiter : std::exchange(waiters, {})) waiter.resume();
  }
};

namespace {

using SharedSave = SettingsController::SharedSave;

// Suspends until finish() runs. Its own shared_ptr keeps the record alive during the wait.
struct SaveWaiter {
  std::shared_ptr<SharedSave> save;
  bool await_ready() const noexcept { return save->done; }
  void await_suspend(std::coroutine_handle<> h) { save->waiters.push_back(h); }
  SettingsSave await_resume() const noexcept { return save->value; }
};

QCoro::Task<SettingsSave> awaitSave(std::shared_ptr<SharedSave> save) {
  SaveWaiter waiter{std::move(save)};  // named: see the g++ 12 note in settings_db.cpp
  const SettingsSave result = co_await waiter;
  co_return result;
}

void logFailure(const QString& prefix, const std::exception_ptr& error) {
  logLine(prefix + describeError(error));
}

const QString kNotReadable = QStringLiteral("settings: local store not readable: ");
const QString kNotWritable = QStringLiteral("settings: local store not writable: ");

// Only the theme is set in the change, so the rest of the value is left to copyWith().
AccountSettingsValue withTheme(const AccountSettingsValue& value, const QString& theme) {
  AccountSettingsChange change;
  change.theme = theme;
  return value.copyWith(change);
}

QString densityName(QkDensity density) {
  return density == QkDensity::compact ? QStringLiteral("compact") : QStringLiteral("standard");
}

// Fills in only the callables left empty, so a caller can replace one and keep the defaults for
// the others.
SettingsController::Collaborators withDefaults(SettingsController::Collaborators c) {
  if (!c.openDatabase) c.openDatabase = &SettingsDb::openDefault;
  if (!c.nowUs) c.nowUs = [] { return Clock::system().nowUs(); };
  if (!c.newRequestId) c.newRequestId = &newUuidV4;
  if (!c.rebuild) c.rebuild = &rebuildEverything;
  if (!c.platformLocales) c.platformLocales = &LocaleId::platformPreferred;
  return c;
}

// Takes the opening task by value and uses no controller member, so it can finish after the
// controller is destroyed. A null database means the opening failed and there is nothing to close.
QCoro::Task<void> closeWhenOpened(QCoro::Task<std::shared_ptr<SettingsDb>> opening) {
  std::shared_ptr<SettingsDb> db = co_await opening;
  if (!db) co_return;
  std::exception_ptr failure;
  try {
    auto closing = db->close();
    co_await closing;
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) logFailure(kNotWritable, failure);
}

}  // namespace

// Members are initialised in declaration order, so _with has its defaults before _opening takes
// openDatabase from it.
SettingsController::SettingsController(Connection& connection, QList<AppLanguage> languages,
                                       std::function<QString()> server,
                                       QkThemeController& themeController,
                                       Collaborators collaborators, QObject* parent)
    : QObject(parent),
      _connection(connection),
      _languages(std::move(languages)),
      _server(std::move(server)),
      _themeController(themeController),
      _with(withDefaults(std::move(collaborators))),
      _opening(_with.openDatabase) {
  // The listeners are connected before _startupLoad() runs, so a session, settings or theme change
  // that comes during the load is still handled.
  _serverListening = connect(&_connection.accountSettings(), &ObservableBase::changed, this,
                             [this] { _onServer(); });
  _sessionListening =
      connect(&_connection.state(), &ObservableBase::changed, this, [this] { _onSession(); });
  _themeListening =
      connect(&_themeController, &ObservableBase::changed, this, [this] { _onTheme(); });
  // Puts the default font in force until the stored one has been read.
  NumberFont(NumberFont::inter).apply();
  _startupLoad();
}

SettingsController::~SettingsController() { dispose(); }

// Can be called more than once; the destructor calls it again. _disposed is set first, so
// continuations and late calls that test it stop from here on.
void SettingsController::dispose() {
  if (_disposed) return;
  _disposed = true;
  disconnect(_serverListening);
  disconnect(_sessionListening);
  disconnect(_themeListening);
  // get() joins the opening already begun instead of starting another, so the database is closed
  // even if it is still being opened now.
  if (_opening.started()) closeWhenOpened(_opening.get());
  // A setter can still change _displayRate after this, but its listeners no longer hear of it.
  _displayRate.blockSignals(true);
}

void SettingsController::_notify() {
  if (!_disposed) emit changed();
}

// Compares the generation and not the account id. Going from account A to B and back to A raises
// the generation twice, say from 3 to 5, so an answer from the first stay with A is still
// rejected.
bool SettingsController::_stillBelongs(const Belonging& b) const {
  return !_disposed && _accountGeneration == b.account && _server() == b.server;
}

// ---------------------------------------------------------------------------
// Start-up and the cached rows

QCoro::Task<void> SettingsController::_startupLoad() {
  // The order in the tests below matters: life comes first, because _disposed is a member and must
  // not be read once the controller is gone. The test is repeated after each wait, since the
  // controller can end during any of them.
  const QkLifeToken life = _life.token();
  auto opening = database();
  std::shared_ptr<SettingsDb> db = co_await opening;
  if (!life || _disposed) co_return;
  // Without a database the preferences keep their defaults, but the session may already be
  // connected and still has to be taken up.
  if (!db) {
    _onSession();
    co_return;
  }
  std::exception_ptr failure;
  try {
    auto densityRead = db->pref(QStringLiteral("density"));
    const auto density = co_await densityRead;
    if (!life || _disposed) co_return;
    // A missing or different text leaves the density as it is.
    if (density == QStringLiteral("compact")) _density = QkDensity::compact;

    auto fontRead = db->pref(QStringLiteral("number_font"));
    const auto font = co_await fontRead;
    if (!life || _disposed) co_return;
    // A stored font that differs from the current one also schedules a rebuild.
    _makeFontCurrent(NumberFont::fromPref(font));

    auto languageRead = db->pref(QStringLiteral("language"));
    const auto language = co_await languageRead;
    if (!life || _disposed) co_return;
    // An empty tag means no choice on this device; appLocale() then falls back to the account's
    // locale.
    _languageTag = language.value_or(QString());

    auto vibrationRead = db->pref(QStringLiteral("vibration"));
    const auto vibration = co_await vibrationRead;
    if (!life || _disposed) co_return;
    // Vibration is on unless the stored text is exactly "off", so a missing preference counts as
    // on.
    _vibration = vibration != QStringLiteral("off");

    if (!_displayRateChoice) {
      auto rateRead = db->pref(QStringLiteral("display_rate"));
      const auto rate = co_await rateRead;
      if (!life || _disposed) co_return;
      // Tested again because the user may have picked a rate during the read, and that pick wins
      // over the stored one.
      if (!_displayRateChoice) {
        _displayRateChoice = rate ? displayRateFromName(*rate) : std::nullopt;
        _recomputeDisplayRate();
      }
    }

    auto latestRead = db->loadLatest(_server());
    const auto latest = co_await latestRead;
    if (!life || _disposed) co_return;
    // Settings that are already there came from the gateway or from a theme change during the
    // load. Both are newer than the cached row, which is then ignored.
    if (latest && !_accountSettings) {
      _accountSettings = latest->value;
      _accountId = latest->accountId;
      ++_accountGeneration;
      // Restores the mark of a theme that an earlier run could not send, so that _onServer() sends
      // it.
      _themeDirty = latest->themeDirty;
      _applyTheme(latest->value.theme());
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) logFailure(kNotReadable, failure);
  // An exception can arrive after a wait in which the controller ended, so the test is needed on
  // this path too. After a failed read the start-up goes on with what was read so far.
  if (!life || _disposed) co_return;
  // The argument drops the notice for an account switch, because _notify() follows anyway.
  _onSession(true);
  _notify();
}

QCoro::Task<void> SettingsController::_loadAccountRow(int64_t accountId, Belonging belonging) {
  // Looks up the cached row of a newly current account, to bridge the time until the gateway's
  // settings come. The caller takes the belonging at the switch, so a later switch makes this
  // result stale.
  const QkLifeToken life = _life.token();
  auto opening = database();
  std::shared_ptr<SettingsDb> db = co_await opening;
  if (!life || _disposed || !db) co_return;
  std::optional<CachedSettings> row;
  std::exception_ptr failure;
  try {
    auto read = db->loadSettings(belonging.server, accountId);
    row = co_await read;
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    logFailure(kNotReadable, failure);
    co_return;
  }
  // A row that arrives after an account change or after the gateway's own
  // settings is stale.
  if (!row || !life || !_stillBelongs(belonging) || _serverKnown) co_return;
  // An unsent theme outranks the row. If the row says "light" while the device shows "dark" and is
  // dirty, the other settings come from the row, the theme stays "dark" and the dirty mark
  // remains.
  if (_themeDirty) {
    _accountSettings = withTheme(row->value, _currentThemeText());
  } else {
    _accountSettings = row->value;
    // The row's own mark is taken over, so a theme left unsent for this account is sent once its
    // settings arrive.
    _themeDirty = row->themeDirty;
    _applyTheme(row->value.theme());
  }
  _notify();
}

void SettingsController::_writeRow() {
  if (_disposed || !_accountSettings) return;
  // The row as it is now; a later change writes its own row after this one.
  [](SettingsController* self, QkLifeToken life, int64_t accountId, QString server, bool dirty,
     int64_t updatedUs, AccountSettingsValue value) -> QCoro::Task<void> {
    // The lambda captures nothing and gets its state as parameters. Parameters are copied into the
    // coroutine frame, while captures would die with the temporary lambda at the end of the
    // statement, before the first wait is over.
    auto opening = self->database();
    std::shared_ptr<SettingsDb> db = co_await opening;
    // life must be tested before self is used, since self is a plain pointer.
    if (!life || self->isDisposed() || !db) co_return;
    std::exception_ptr failure;
    try {
      auto save = db->saveSettings(accountId, server, dirty, updatedUs, value);
      co_await save;
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) logFailure(kNotWritable, failure);
  }(this, _life.token(), _accountId, _server(), _themeDirty, _with.nowUs(), *_accountSettings);
}

// Starts the write and does not wait for it. A failure is only logged, and the value in memory
// stays in force for this run.
void SettingsController::_storePref(const QString& key, const QString& value) {
  [](SettingsController* self, QkLifeToken life, QString key, QString value) -> QCoro::Task<void> {
    auto opening = self->database();
    std::shared_ptr<SettingsDb> db = co_await opening;
    if (!life || self->isDisposed() || !db) co_return;
    std::exception_ptr failure;
    try {
      auto write = db->setPref(key, value);
      co_await write;
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) logFailure(kNotWritable, failure);
  }(this, _life.token(), key, value);
}

QCoro::Task<std::shared_ptr<SettingsDb>> SettingsController::database() { return _opening.get(); }

QCoro::Task<void> SettingsController::forgetAccount(int64_t accountId) {
  const QkLifeToken life = _life.token();
  // The key is taken before the wait, so a server change in the meantime cannot direct the delete
  // at another server's row. Only the database row goes; the settings in memory are not touched.
  const QString server = _server();
  auto opening = database();
  std::shared_ptr<SettingsDb> db = co_await opening;
  if (!life || _disposed || !db) co_return;
  std::exception_ptr failure;
  try {
    auto forget = db->forgetSettings(server, accountId);
    co_await forget;
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) logFailure(QStringLiteral("settings: could not remove the deleted account's row: "), failure);
}

// ---------------------------------------------------------------------------
// Listeners

void SettingsController::_switchAccount(int64_t accountId) {
  // A theme chosen before any account was known moves to the first account.
  const bool keep = _accountId == 0 && _themeDirty;
  _accountId = accountId;
  // Must come before _belonging() below, so that the row load carries the new generation and
  // answers for the previous account no longer match.
  ++_accountGeneration;
  // Allows the cached row to be used until the gateway's settings for this account arrive.
  _serverKnown = false;
  if (!keep) {
    _accountSettings.reset();
    _themeDirty = false;
  }
  _loadAccountRow(accountId, _belonging());
}

void SettingsController::_onSession(bool fromStartup) {
  if (_disposed) return;
  const SessionStatePtr state = _connection.state().value();
  if (state->is(SessionState::Kind::connected)) {
    // Marks of refused API access last for one session. A new session id clears them for all
    // accounts, while the same id seen again keeps them.
    if (state->sessionId() != _lastSessionId) {
      _lastSessionId = state->sessionId();
      if (!_apiRefused.empty()) {
        _apiRefused.clear();
        _notify();
      }
    }
    const auto accountId = int64_t(state->accountId());
    if (accountId != _accountId) {
      _switchAccount(accountId);
      if (!fromStartup) _notify();
    }
  }
  // The settings message may have come before this call, for example while the start-up load was
  // still running, so it is applied here as well.
  if (_connection.accountSettings().value()) _onServer();
}

void SettingsController::_onServer() {
  const auto message = _connection.accountSettings().value();
  if (!message || _disposed) return;
  const SessionStatePtr state = _connection.state().value();
  // The message can be handled before the session listener has seen the new account. Switching
  // here first keeps these settings from being stored under the previous account's id.
  if (state->is(SessionState::Kind::connected) && int64_t(state->accountId()) != _accountId) {
    _switchAccount(int64_t(state->accountId()));
  }
  AccountSettingsValue value = AccountSettingsValue::fromProto(*message);
  if (_themeDirty) {
    value = withTheme(value, _currentThemeText());  // the device's choice wins
  } else {
    _applyTheme(value.theme());
  }
  _accountSettings = value;
  // From now on a cached row that is still being read is dropped by _loadAccountRow().
  _serverKnown = true;
  _writeRow();
  _notify();
  // Comes last because the loop starts at once and works on the state set above. This is also how
  // a theme that stayed dirty while offline gets sent later.
  if (_themeDirty) _themeSyncNow(false);
}

void SettingsController::_onTheme() {
  // A theme set by _applyTheme() comes from the account or the cache. Without this test it would
  // be marked as the user's choice and sent back.
  if (_applyingTheme || _disposed) return;
  // Kept so that setTheme() can wait for the send that its own change started.
  _themeSync = _themeSyncNow(true);
}

// ---------------------------------------------------------------------------
// Theme

QString SettingsController::_currentThemeText() const {
  return _themeController.value() == QkThemeMode::light ? QStringLiteral("light") : QStringLiteral("dark");
}

// Any text other than "light" or "dark" leaves the current theme alone, and so does a theme
// already in force.
void SettingsController::_applyTheme(const QString& theme) {
  std::optional<QkThemeMode> mode;
  if (theme == QStringLiteral("light")) mode = QkThemeMode::light;
  if (theme == QStringLiteral("dark")) mode = QkThemeMode::dark;
  if (!mode || *mode == _themeController.value()) return;
  _applyingTheme = true;
  try {
    _themeController.set(*mode);
  } catch (...) {
    // Without this reset, an exception from a listener would leave the flag set and later theme
    // choices would be ignored.
    _applyingTheme = false;
    throw;
  }
  _applyingTheme = false;
}

// With marking, the current theme becomes an unsent choice that is saved locally before the send,
// so it survives a restart. Without it, only a theme that is already dirty is sent.
std::shared_ptr<SettingsController::SharedSave> SettingsController::_themeSyncNow(bool marking) {
  if (marking) {
    _themeDirty = true;
    _accountSettings = withTheme(_current(), _currentThemeText());
    _writeRow();
    _notify();
  }
  // One loop at a time is enough: it compares the theme again after each write and so picks up a
  // newer choice itself.
  if (_runningSend) return _runningSend;
  // The loop may end before it first waits, so keep our own handle.
  auto outcome = std::make_shared<SharedSave>();
  // Set before the loop starts, because a loop that ends at once clears it again.
  _runningSend = outcome;
  _sendLoop(outcome);
  return outcome;
}

QCoro::Task<void> SettingsController::_sendLoop(std::shared_ptr<SharedSave> outcome) {
  const QkLifeToken life = _life.token();
  // With nothing dirty the loop body never runs and the answer is saved, without a request.
  SettingsSave result = SettingsSave::saved;
  bool gone = false;
  while (_themeDirty) {
    if (!canWrite()) {
      result = SettingsSave::offline;  // stays dirty; sent when the settings next arrive
      break;
    }
    const Belonging belonging = _belonging();
    const QString sent = _currentThemeText();
    v0::AccountSettings settings;
    settings.set_theme(sent.toStdString());
    auto write = _write(std::move(settings), std::nullopt);
    const SettingsSave written = co_await write;
    // The controller is gone, so no member may be read from here on. The local outcome can still
    // be finished for those who wait.
    if (!life) {
      gone = true;
      result = written;
      break;
    }
    // The theme stays dirty after a failed write. After an account or server change the mark
    // belongs to the new state and must not be cleared here.
    if (!_stillBelongs(belonging) || written != SettingsSave::saved) {
      result = written;
      break;
    }
    // If "dark" was sent and the user has since picked "light", the theme is still dirty and the
    // next round sends "light". If they went back to "dark" before the answer, the texts match and
    // the send counts.
    if (_currentThemeText() != sent) continue;  // changed during the write
    _themeDirty = false;
    _accountSettings = withTheme(_current(), sent);
    _writeRow();
    _notify();
  }
  // Cleared before finish(), so a resumed waiter that asks for another sync starts a new loop and
  // does not join this finished one.
  if (!gone && life && _runningSend == outcome) _runningSend = nullptr;
  outcome->finish(result);
}

QCoro::Task<SettingsSave> SettingsController::setTheme(QkThemeMode mode) {
  if (_disposed) co_return SettingsSave::offline;
  std::shared_ptr<SharedSave> outcome;
  // The theme does not change, so no listener fires; a choice still unsent gets another try.
  if (mode == _themeController.value()) {
    outcome = _themeSyncNow(false);
  } else {
    _themeController.set(mode);  // the theme listener marks it dirty and starts a sync
    outcome = _themeSync ? _themeSync : _themeSyncNow(false);
  }
  auto wait = awaitSave(std::move(outcome));
  const SettingsSave result = co_await wait;
  co_return result;
}

// ---------------------------------------------------------------------------
// Writes to the gateway

bool SettingsController::canWrite() const {
  // Being connected is not enough. Each write repeats the confirm-above volume from _current(),
  // which could be a mere default before the account's settings have arrived.
  return !_disposed && _connection.state().value()->is(SessionState::Kind::connected) &&
         _connection.accountSettings().value() != nullptr;
}

OrderStyle SettingsController::orderStyle() const { return _current().styleFor(false); }

QCoro::Task<SettingsSave> SettingsController::_write(v0::AccountSettings settings,
                                                     std::optional<int64_t> confirmAbove) {
  if (!canWrite()) co_return SettingsSave::offline;
  // Every write carries the current confirm-above volume.
  settings.set_confirm_above_volume(confirmAbove ? *confirmAbove : _current().confirmAboveVolume());
  // The id ties the answer to this command, so answers to other requests are not taken for it.
  const QString requestId = _with.newRequestId();
  v0::ClientMessage command;
  auto* set = command.mutable_set_account_settings();
  set->set_client_request_id(requestId.toStdString());
  *set->mutable_settings() = std::move(settings);
  // Only locals from here on: the controller may be gone when the answer comes.
  auto request = requestAnswer(_connection, std::move(command), answeredByRequestId(requestId), kWriteLimit);
  const RequestAnswer answer = co_await request;
  switch (answer.outcome) {
    case RequestAnswer::Outcome::offline: co_return SettingsSave::offline;
    case RequestAnswer::Outcome::noAnswer: co_return SettingsSave::noAnswer;
    case RequestAnswer::Outcome::answered:
      // An answer that is not ok counts as refused. In the error case only the kind refused does;
      // other kinds become unavailable.
      co_return answer.message->request_result().ok() ? SettingsSave::saved : SettingsSave::refused;
    case RequestAnswer::Outcome::error:
      co_return answer.failureKind() == RequestFailureKind::refused ? SettingsSave::refused
                                                                    : SettingsSave::unavailable;
  }
  co_return SettingsSave::unavailable;
}

QCoro::Task<SettingsSave> SettingsController::setOrderStyle(OrderStyle style, bool consent) {
  const QkLifeToken life = _life.token();
  const Belonging belonging = _belonging();
  // Read once, so the gateway and the local value get the same consent time.
  const int64_t now = _with.nowUs();
  v0::AccountSettings settings;
  settings.set_order_style_desktop(orderStyleText(style).toStdString());
  settings.set_order_style_phone("");
  settings.set_one_click_consent_us(consent ? now : 0);
  auto write = _write(std::move(settings), std::nullopt);
  const SettingsSave result = co_await write;
  // The write may end after the controller is gone or the account has changed. The caller still
  // gets the result, but local state is left alone.
  if (result == SettingsSave::saved && life && _stillBelongs(belonging)) {
    const int64_t known = _current().oneClickConsentUs();
    AccountSettingsChange change;
    change.orderStyleDesktop = style;
    // The first consent time is kept. With known 0 and now 1000 it becomes 1000; with known 400 it
    // stays 400. Without consent the known time is not changed here.
    change.oneClickConsentUs = consent && known == 0 ? now : known;
    _accountSettings = _current().copyWith(change);
    _writeRow();
    _notify();
  }
  co_return result;
}

QCoro::Task<SettingsSave> SettingsController::setConfirmAbove(int64_t volume) {
  const QkLifeToken life = _life.token();
  const Belonging belonging = _belonging();
  // The message starts empty because _write() itself puts the volume in.
  auto write = _write(v0::AccountSettings(), volume);
  const SettingsSave result = co_await write;
  if (result == SettingsSave::saved && life && _stillBelongs(belonging)) {
    AccountSettingsChange change;
    change.confirmAboveVolume = volume;
    _accountSettings = _current().copyWith(change);
    _writeRow();
    _notify();
  }
  co_return result;
}

// Changes the account's locale only. _languageTag, when set, still decides the interface language.
QCoro::Task<SettingsSave> SettingsController::setLocale(QString tag) {
  const QkLifeToken life = _life.token();
  const Belonging belonging = _belonging();
  v0::AccountSettings settings;
  settings.set_locale(tag.toStdString());
  auto write = _write(std::move(settings), std::nullopt);
  const SettingsSave result = co_await write;
  if (result == SettingsSave::saved && life && _stillBelongs(belonging)) {
    AccountSettingsChange change;
    change.locale = tag;
    _accountSettings = _current().copyWith(change);
    _writeRow();
    _notify();
  }
  co_return result;
}

QCoro::Task<SettingsSave> SettingsController::setLanguage(AppLanguage language) {
  const QString tag = language.tag();
  _languageTag = tag;
  _notify();
  _storePref(QStringLiteral("language"), tag);
  // The result speaks for the account's locale alone; the device's tag has already been set by
  // now.
  auto write = setLocale(tag);
  const SettingsSave result = co_await write;
  co_return result;
}

// ---------------------------------------------------------------------------
// Device preferences

void SettingsController::setDensity(QkDensity density) {
  // An unchanged value causes neither a notice nor a database write.
  if (density == _density) return;
  _density = density;
  _notify();
  _storePref(QStringLiteral("density"), densityName(density));
}

void SettingsController::_makeFontCurrent(NumberFont font) {
  const bool differs = font != _numberFont;
  _numberFont = font;
  font.apply();
  // Several font changes before the timer fires lead to a single rebuild.
  if (!differs || _rebuildScheduled) return;
  // Once, after the work in progress, never within it.
  _rebuildScheduled = true;
  // Passing this as context cancels the call if the controller is destroyed first. The flag is
  // cleared before the rebuild, so a font change made during it schedules another.
  QTimer::singleShot(0, this, [this] {
    _rebuildScheduled = false;
    _with.rebuild();
  });
}

void SettingsController::setNumberFont(NumberFont font) {
  if (font == _numberFont) return;
  _makeFontCurrent(font);
  _notify();
  _storePref(QStringLiteral("number_font"), font.storedText());
}

void SettingsController::_recomputeDisplayRate() {
  // A choice beats reduce motion: with live chosen and reduce motion on, the rate is live; with no
  // choice it is calm.
  _displayRate.set(_displayRateChoice.value_or(_reduceMotion ? DisplayRate::calm
                                                             : DisplayRate::live));
}

void SettingsController::setDisplayRate(DisplayRate rate) {
  // An empty choice never equals a rate, so picking live while live is only the default still
  // stores it, and reduce motion no longer changes it.
  if (_displayRateChoice == rate) return;
  _displayRateChoice = rate;
  _recomputeDisplayRate();
  _notify();
  _storePref(QStringLiteral("display_rate"), displayRateName(rate));
}

void SettingsController::followReduceMotion(bool on) {
  if (_disposed || on == _reduceMotion) return;
  // Remembered even when a choice exists, although the rate in force then stays the same.
  _reduceMotion = on;
  if (_displayRateChoice) return;
  _recomputeDisplayRate();
  _notify();
}

// ---------------------------------------------------------------------------
// Language and per-account knowledge

std::optional<LocaleId> SettingsController::appLocale() const {
  const QString tag = _languageTag.isEmpty() ? _current().locale() : _languageTag;
  const auto language = AppLanguage::fromTag(tag);
  // Gives no locale when the tag is unknown or its language is not offered.
  if (language && _languages.contains(*language)) return language->locale();
  return std::nullopt;
}

QString SettingsController::pushLanguageTag() const {
  const QString chosen = _languageTag.isEmpty() ? _current().locale() : _languageTag;
  // Unlike appLocale(), this yields a tag in every case; the platform's locales and the offered
  // languages go into the decision.
  return resolveLanguage(_with.platformLocales(), _languages, chosen).tag();
}

MfaKnown SettingsController::mfaKnown() const {
  // Kept per account id, so the answer for one account survives a switch to another and back. An
  // account without an entry is unknown.
  const auto it = _mfa.find(_accountId);
  return it == _mfa.end() ? MfaKnown::unknown : it->second;
}

void SettingsController::markMfa(MfaKnown known) {
  _mfa[_accountId] = known;
  _notify();
}

bool SettingsController::apiAccessRefused() const { return _apiRefused.count(_accountId) > 0; }

void SettingsController::markApiAccessRefused() {
  // Holds for the current account until _onSession() sees a new session id.
  _apiRefused.insert(_accountId);
  _notify();
}

}  // namespace qk
