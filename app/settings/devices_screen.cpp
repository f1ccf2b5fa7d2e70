/*
 * Lists the signed-in devices as cards and signs out one of them, or all the others at once.
 * Coroutines fetch the list and send the sign-outs; they change only state fields and mark the
 * frame update dirty, and _refresh() later copies that state into widgets built once. A sign-out
 * asks for confirmation, sends its request, keeps any failure as the message and then reloads the
 * list without hiding it. After a wait, a coroutine tests its life token before touching the pane
 * again, since the widget may be gone by then.
 */
#include "settings/devices_screen.h"
#include "l10n/texts_at.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include "core/connection/connection_scope.h"
#include "core/log.h"
#include "l10n/app_localizations.h"
#include "qk_ui/components/qk_button.h"
#include "qk_ui/components/qk_empty_state.h"
#include "qk_ui/components/qk_spinner.h"
#include "qk_ui/components/qk_tag.h"
#include "qk_ui/components/qk_text_view.h"
#include "qk_ui/l10n/live_texts.h"
#include "qk_ui/theme/qk_fonts.h"
#include "qk_ui/theme/qk_text.h"
#include "settings/view/settings_blocks.h"

namespace qk {

namespace {

constexpr char32_t kPhoneGlyph = 0xF4DD;    // smartphone
constexpr char32_t kMonitorGlyph = 0xF3DF;  // monitor

// Runs one sign-out request; its failure, or none. Nothing else escapes.
QCoro::Task<std::optional<DevicesFailure>> signOutRequest(std::shared_ptr<DevicesApi> api,
                                                          std::function<QCoro::Task<void>(DevicesApi&)> send) {
  // A null api is raised inside the try, so it leaves by the same path as a failure thrown by the
  // request. The parameters live in the coroutine's frame, which keeps the api alive until the
  // request ends.
  try {
    if (!api) throw DevicesException(DevicesFailure::offline);
    auto request = send(*api);
    co_await std::move(request);
  } catch (const DevicesException& e) {
    co_return e.failure();
  } catch (const std::exception& e) {
    logLine(QStringLiteral("devices: ") + typeNameOf(typeid(e)));
    co_return DevicesFailure::unavailable;
  }
  // No value means success; callers store the result straight into _message, which clears it.
  co_return std::nullopt;
}

}  // namespace

// What one device's card shows.
struct DeviceCardItem {
  DeviceEntry device;
  // This device's own request is under way: the card trades its button for a spinner.
  bool signingOut = false;
  // Signing out all the others is under way: the button stays in view but has no press action.
  bool othersBusy = false;
};

// One signed-in device, kept by device id: its kind, name, "This device",
// version and last activity, and Sign out (a spinner while under way).
class DeviceCard : public SettingsCard {
 public:
  // Makes the widgets with empty texts and leaves filling them to set(). The names given to the
  // labels, spinner and button carry this first device id for good, so a card must stay with one
  // device.
  DeviceCard(const DeviceCardItem& item, std::function<void(const DeviceEntry&)> signOut, QWidget* parent)
      : SettingsCard(nullptr, QMargins(16, 12, 16, 12), parent), _signOutAction(std::move(signOut)) {
    const QString id = item.device.deviceId;
    const AppLocalizations& l = textsAt(parent);
    setObjectName(QStringLiteral("device-") + id);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    _phone = new PaneIcon(kPhoneGlyph, 20, QkColorRole::textSecondary, this);
    _phone->setObjectName(QStringLiteral("device-icon-") + id);
    _phone->setAccessibleName(QStringLiteral("phone"));
    _computer = new PaneIcon(kMonitorGlyph, 20, QkColorRole::textSecondary, this);
    _computer->setObjectName(QStringLiteral("device-icon-") + id);
    _computer->setAccessibleName(QStringLiteral("computer"));
    row->addWidget(_phone, 0, Qt::AlignTop);
    row->addWidget(_computer, 0, Qt::AlignTop);
    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    // Labels are the user's own words: plain text only.
    _name = paneText(QString(), QStringLiteral("device-name-") + id, 14, QkColorRole::textPrimary, false, 600);
    head->addWidget(_name);
    _this = new QkTag({.text = l.devicesThisDevice(), .tone = QkTagTone::accent});
    _this->setObjectName(QStringLiteral("device-this-") + id);
    head->addWidget(_this);
    head->addStretch(1);
    text->addLayout(head);
    _line1 = paneText(QString(), QStringLiteral("device-line1-") + id, 12.5, QkColorRole::textSecondary);
    text->addWidget(_line1);
    _line2 = paneText(QString(), QStringLiteral("device-line2-") + id, 12.5, QkColorRole::textSecondary);
    text->addWidget(_line2);
    row->addLayout(text, 1);
    _spinner = new QkSpinner(16, this);
    _spinner->setObjectName(QStringLiteral("sign-out-spinner-") + id);
    row->addWidget(_spinner, 0, Qt::AlignVCenter);
    _out = new QkButton(l.devicesSignOut(), QkButtonVariant::secondary, this);
    _out->setObjectName(QStringLiteral("sign-out-") + id);
    _out->setSizes(32, 13, 8);
    row->addWidget(_out, 0, Qt::AlignVCenter);
    body()->addLayout(row);
    set(item);
    // Bound after set(item), because the callback reads _item, which is filled there. The tag and
    // the button label are renewed here since set() leaves them alone; the other texts are rebuilt
    // from the same item.
    qkBindTexts(this, [this](const AppLocalizations& l) {
      _this->setSpec({.text = l.devicesThisDevice(), .tone = QkTagTone::accent});
      _out->setLabel(l.devicesSignOut());
      set(_item);
    });
  }

  // Keeps the item, because the press handler reads _item when it fires and so hands over the
  // latest entry. On a text change the argument is _item itself, and the self-assignment leaves it
  // as it was.
  void set(const DeviceCardItem& item) {
    _item = item;
    const DeviceEntry& d = item.device;
    const AppLocalizations& l = textsAt(this);
    // An empty or unknown platform gets the monitor icon.
    const bool phone = d.platform == QLatin1String("ios") || d.platform == QLatin1String("android");
    // Only the shown icon keeps the key, so a lookup finds the one in view.
    _phone->setVisible(phone);
    _computer->setVisible(!phone);
    _phone->setObjectName(phone ? QStringLiteral("device-icon-") + d.deviceId : QString());
    _computer->setObjectName(phone ? QString() : QStringLiteral("device-icon-") + d.deviceId);
    // Same rule as DevicesContent::name(), so the card and the confirmation title call the device
    // the same.
    const QString who = d.label.isEmpty() ? DevicesContent::platformName(d.platform) : d.label;
    _name->setText(who);
    _this->setVisible(d.current);
    QStringList first{DevicesContent::platformName(d.platform)};
    if (!d.appVersion.isEmpty()) first << l.devicesAppVersion(d.appVersion);
    const QString line1 = first.join(QStringLiteral(" · "));
    _line1->setText(line1);
    _line1->setVisible(!line1.isEmpty());
    QStringList second;
    // A time of 0 or less counts as unknown and is left out. With no country either, the line is
    // hidden and takes no room in the layout.
    if (d.lastSeenUs > 0) second << l.devicesLastActive(paneDateTime(l, d.lastSeenUs));
    if (!d.lastIpCountry.isEmpty()) second << l.countryName(d.lastIpCountry);
    _line2->setText(second.join(QStringLiteral(" · ")));
    _line2->setVisible(!second.isEmpty());
    // Spinner and button are never shown together, and the current device has neither: it can't be
    // signed out from its card.
    _spinner->setVisible(!d.current && item.signingOut);
    _out->setVisible(!d.current && !item.signingOut);
    _out->setSemanticLabel(l.devicesSignOutLabel(who));
    if (item.othersBusy)
      _out->setOnPressed({});
    else
      _out->setOnPressed([this] {
        if (_signOutAction) _signOutAction(_item.device);
      });
  }

 private:
  DeviceCardItem _item;
  std::function<void(const DeviceEntry&)> _signOutAction;
  PaneIcon* _phone = nullptr;
  PaneIcon* _computer = nullptr;
  QkTextView* _name = nullptr;
  QkTag* _this = nullptr;
  QkTextView* _line1 = nullptr;
  QkTextView* _line2 = nullptr;
  QkSpinner* _spinner = nullptr;
  QkButton* _out = nullptr;
};

// The pane's widgets, made once.
struct DevicesContent::Parts {
  QWidget* loading = nullptr;
  QkLoadFailed* failed = nullptr;
  std::unique_ptr<QkKeyedRows<DeviceCardItem, DeviceCard>> cards;
  QkTextView* message = nullptr;
  QWidget* allRow = nullptr;
  QkButton* all = nullptr;
  QWidget* noOthers = nullptr;
};

// Only builds the widgets; loading waits for the first show.
DevicesContent::DevicesContent(QWidget* parent, std::shared_ptr<DevicesApi> api)
    : QWidget(parent), _api(std::move(api)), _update(this, [this] { _refresh(); }) {
  setObjectName(QStringLiteral("devices-content"));
  build();
}

DevicesContent::~DevicesContent() { ++_generation; }

void DevicesContent::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // Qt sends a show event again after each hide. Only the first one loads; later loads come from
  // Retry or a finished sign-out.
  if (_started) return;
  _started = true;
  if (!_api) {
    // Without a scope _api stays null, and the load below ends in the failed phase as offline.
    if (ConnectionScope* scope = ConnectionScope::maybeOf(this))
      _api = std::make_shared<ConnectionDevicesApi>(scope->connection());
  }
  _load();
}

QString DevicesContent::platformName(const QString& p) {
  if (p == QLatin1String("windows")) return QStringLiteral("Windows");
  if (p == QLatin1String("macos")) return QStringLiteral("macOS");
  if (p == QLatin1String("ios")) return QStringLiteral("iOS");
  if (p == QLatin1String("android")) return QStringLiteral("Android");
  // An unknown platform is shown as it came, and an empty one stays empty.
  return p;
}

QString DevicesContent::failureSentence(const AppLocalizations& l, DevicesFailure f) {
  switch (f) {
    case DevicesFailure::offline: return l.devicesOffline();
    case DevicesFailure::noAnswer: return l.devicesNoAnswer();
    case DevicesFailure::refused: return l.devicesRefused();
    case DevicesFailure::unavailable: return l.devicesUnavailable();
  }
  return l.devicesUnavailable();
}

// The sentence is made on each call from the stored failure, so it follows a language change.
std::optional<QString> DevicesContent::message() const {
  if (!_message) return std::nullopt;
  return failureSentence(textsAt(this), *_message);
}

QString DevicesContent::name(const DeviceEntry& d) const {
  return d.label.isEmpty() ? platformName(d.platform) : d.label;
}

// With keepList the present list stays on screen during the request; without it the pane goes back
// to loading. Each call takes a new generation number, so the latest load wins: if load 1 is
// answered after load 2 began, it finds _generation at 2 and drops its answer.
QCoro::Task<void> DevicesContent::_load(bool keepList) {
  const QkLifeToken life = _life.token();
  const uint64_t generation = ++_generation;
  if (!keepList) {
    _phase = Phase::loading;
    _failure.reset();
    _update.markDirty();
  }
  std::shared_ptr<DevicesApi> api = _api;
  QList<DeviceEntry> list;
  std::optional<DevicesFailure> failure;
  try {
    if (!api) throw DevicesException(DevicesFailure::offline);
    auto asking = api->list();
    list = co_await std::move(asking);
  } catch (const DevicesException& e) {
    failure = e.failure();
  } catch (const std::exception& e) {
    logLine(QStringLiteral("devices: ") + typeNameOf(typeid(e)));
    failure = DevicesFailure::unavailable;
  }
  // The token must be tested first: once the pane is gone, reading _generation would touch freed
  // memory.
  if (!life || generation != _generation) co_return;
  if (!failure) {
    _devices = list;
    _phase = Phase::ready;
    _failure.reset();
  } else {
    _failure = failure;
    // A failed reload leaves a non-empty list in view, with the reason still in _failure. A first
    // load, a retry or a reload of an empty list goes to failed.
    _phase = keepList && _phase == Phase::ready && !_devices.isEmpty() ? Phase::ready : Phase::failed;
  }
  _update.markDirty();
}

// Takes the entry by value, because the card's reference may not last through the waits below.
QCoro::Task<void> DevicesContent::_signOut(DeviceEntry device) {
  const QkLifeToken life = _life.token();
  const QString who = name(device);
  auto asking = showSettingsConfirm(this, [who](const AppLocalizations& t) -> SettingsConfirmTexts {
    return {t.devicesSignOutTitle(who), t.devicesSignOutText(), t.devicesSignOut(), t.devicesSignOutTip()};
  });
  const bool confirmed = co_await std::move(asking);
  // The pane can be destroyed while the question is open, so a yes alone is not enough to go on.
  if (!confirmed || !life) co_return;
  // A set of ids lets several devices be signed out at the same time, each with its own spinner.
  // While it is not empty, the button for all the others has no press action.
  _signingOut.insert(device.deviceId);
  _message.reset();
  _update.markDirty();
  const QString id = device.deviceId;
  auto request = signOutRequest(_api, [id](DevicesApi& api) { return api.revoke(id); });
  const std::optional<DevicesFailure> failure = co_await std::move(request);
  if (!life) co_return;
  // Undone after success and failure alike. The card is not removed here; it goes when the
  // reloaded list no longer holds the device.
  _signingOut.remove(device.deviceId);
  _message = failure;
  _update.markDirty();
  auto reload = _load(true);
  co_await std::move(reload);
}

// Same course as _signOut(), with one flag in place of an id: until the request ends it takes the
// press action off the cards and shows the button as busy. The final reload is started but not
// awaited.
QCoro::Task<void> DevicesContent::_signOutOthers() {
  const QkLifeToken life = _life.token();
  auto asking = showSettingsConfirm(this, [](const AppLocalizations& t) -> SettingsConfirmTexts {
    return {t.devicesSignOutOthersTitle(), t.devicesSignOutOthersText(), t.devicesSignOutOthers(),
            t.devicesSignOutOthersTip()};
  });
  const bool confirmed = co_await std::move(asking);
  if (!confirmed || !life) co_return;
  _othersBusy = true;
  _message.reset();
  _update.markDirty();
  auto request = signOutRequest(_api, [](DevicesApi& api) { return api.revokeOthers(); });
  const std::optional<DevicesFailure> failure = co_await std::move(request);
  if (!life) co_return;
  _othersBusy = false;
  _message = failure;
  _update.markDirty();
  _load(true);
}

// Makes the widgets once and leaves to _refresh() which of them show. _parts is filled first
// because the text callback bound at the end reads it.
void DevicesContent::build() {
  const AppLocalizations& l = textsAt(this);
  _parts = std::make_unique<Parts>();
  Parts& p = *_parts;
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(10);
  auto* loading = new QkSkeletonRows(3, l.devicesLoading(), this);
  loading->setObjectName(QStringLiteral("devices-loading"));
  p.loading = loading;
  col->addWidget(loading);
  // Retry loads without keepList, so the skeleton rows replace the failure while it runs.
  p.failed = new QkLoadFailed(l.devicesLoadFailed(), QString(), l.devicesRetry(), [this] { _load(); }, this);
  p.failed->setObjectName(QStringLiteral("devices-load-failed"));
  col->addWidget(p.failed);
  auto* cards = new QkKeyedColumn(this);
  cards->setSpacing(10);
  col->addWidget(cards);
  p.cards = std::make_unique<QkKeyedRows<DeviceCardItem, DeviceCard>>(
      cards, [this](const DeviceCardItem& item, QWidget* parent) {
        // Nobody awaits this task; _signOut() guards itself with the life token.
        return new DeviceCard(item, [this](const DeviceEntry& d) { _signOut(d); }, parent);
      });
  p.message = paneText(QString(), QStringLiteral("devices-message"), 13, QkColorRole::textPrimary, true);
  col->addWidget(p.message);
  p.allRow = new QWidget(this);
  auto* row = new QHBoxLayout(p.allRow);
  row->setContentsMargins(0, 0, 0, 0);
  p.all = new QkButton(l.devicesSignOutOthers(), QkButtonVariant::outlined, p.allRow);
  p.all->setObjectName(QStringLiteral("sign-out-all"));
  row->addWidget(p.all);
  row->addStretch(1);
  col->addWidget(p.allRow);
  p.noOthers = paneText(l.devicesNoOthers(), QStringLiteral("devices-no-others"), 13, QkColorRole::textSecondary);
  col->addWidget(p.noOthers);
  // A language or numbers-font change: the same widgets take the new texts.
  qkBindTexts(this, [this](const AppLocalizations& t) {
    Parts& q = *_parts;
    q.loading->setAccessibleName(t.devicesLoading());
    q.failed->setTexts(t.devicesLoadFailed(), t.devicesRetry());
    q.all->setLabel(t.devicesSignOutOthers());
    setPaneText(static_cast<QkTextView*>(q.noOthers), t.devicesNoOthers());
    // Texts that depend on the state, such as the message and the load failure, are written there.
    _refresh();
  });
}

// Derives the whole view from the state fields, so a caller may change several of them and mark
// the update dirty once.
void DevicesContent::_refresh() {
  if (!_parts) return;
  Parts& p = *_parts;
  const AppLocalizations& l = textsAt(this);
  p.loading->setVisible(_phase == Phase::loading);
  p.failed->setVisible(_phase == Phase::failed);
  // The fallback is not seen by the user: the failed phase is entered only with a failure stored.
  // Refused and unavailable share the last text.
  const DevicesFailure f = _failure.value_or(DevicesFailure::unavailable);
  p.failed->setMessage(f == DevicesFailure::offline    ? l.devicesLoadOffline()
                       : f == DevicesFailure::noAnswer ? l.devicesLoadNoAnswer()
                                                       : l.devicesLoadOther());
  QList<DeviceCardItem> items;
  if (_phase == Phase::ready)
    for (const DeviceEntry& d : _devices) items.push_back({d, _signingOut.contains(d.deviceId), _othersBusy});
  // The device id ties a card to its item from one refresh to the next. Outside the ready phase
  // the list is empty, so no card stands beside the skeleton or the load failure.
  p.cards->setItems(items, [](const DeviceCardItem& item) { return item.device.deviceId; });
  const std::optional<QString> m = message();
  p.message->setVisible(bool(m));
  setPaneText(p.message, m.value_or(QString()));
  // True once one device is not the current one. With just this device listed, the button has no
  // press action and the no-others line shows.
  bool others = false;
  for (const DeviceEntry& d : _devices) others = others || !d.current;
  const bool ready = _phase == Phase::ready;
  p.allRow->setVisible(ready);
  p.all->setBusy(_othersBusy);
  if (others && !_othersBusy && _signingOut.isEmpty())
    p.all->setOnPressed([this] { _signOutOthers(); });
  else
    p.all->setOnPressed({});
  p.noOthers->setVisible(ready && !others);
}

}  // namespace qk
