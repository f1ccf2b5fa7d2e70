#include "settings/devices_screen.h"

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
  co_return std::nullopt;
}

}  // namespace

DevicesContent::DevicesContent(QWidget* parent, std::shared_ptr<DevicesApi> api)
    : QWidget(parent), _api(std::move(api)), _rebuild(this, [this] { build(); }) {
  setObjectName(QStringLiteral("devices-content"));
  build();
}

DevicesContent::~DevicesContent() { ++_generation; }

void DevicesContent::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  if (_started) return;
  _started = true;
  if (!_api) {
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

std::optional<QString> DevicesContent::message() const {
  if (!_message) return std::nullopt;
  return failureSentence(paneTexts(this), *_message);
}

QString DevicesContent::name(const DeviceEntry& d) const {
  return d.label.isEmpty() ? platformName(d.platform) : d.label;
}

QCoro::Task<void> DevicesContent::_load(bool keepList) {
  QPointer<DevicesContent> self(this);
  const uint64_t generation = ++_generation;
  if (!keepList) {
    _phase = Phase::loading;
    _failure.reset();
    _rebuild.schedule();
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
  if (!self || generation != _generation) co_return;
  if (!failure) {
    _devices = list;
    _phase = Phase::ready;
    _failure.reset();
  } else {
    _failure = failure;
    _phase = keepList && _phase == Phase::ready && !_devices.isEmpty() ? Phase::ready : Phase::failed;
  }
  _rebuild.schedule();
}

QCoro::Task<void> DevicesContent::_signOut(DeviceEntry device) {
  QPointer<DevicesContent> self(this);
  const AppLocalizations& l = paneTexts(this);
  const QString who = name(device);
  auto asking = showSettingsConfirm(this, l.devicesSignOutTitle(who), l.devicesSignOutText(), l.devicesSignOut(),
                                    l.devicesSignOutTip());
  const bool confirmed = co_await std::move(asking);
  if (!confirmed || !self) co_return;
  _signingOut.insert(device.deviceId);
  _message.reset();
  _rebuild.schedule();
  const QString id = device.deviceId;
  auto request = signOutRequest(_api, [id](DevicesApi& api) { return api.revoke(id); });
  const std::optional<DevicesFailure> failure = co_await std::move(request);
  if (!self) co_return;
  _signingOut.remove(device.deviceId);
  _message = failure;
  _rebuild.schedule();
  auto reload = _load(true);
  co_await std::move(reload);
}

QCoro::Task<void> DevicesContent::_signOutOthers() {
  QPointer<DevicesContent> self(this);
  const AppLocalizations& l = paneTexts(this);
  auto asking = showSettingsConfirm(this, l.devicesSignOutOthersTitle(), l.devicesSignOutOthersText(),
                                    l.devicesSignOutOthers(), l.devicesSignOutOthersTip());
  const bool confirmed = co_await std::move(asking);
  if (!confirmed || !self) co_return;
  _othersBusy = true;
  _message.reset();
  _rebuild.schedule();
  auto request = signOutRequest(_api, [](DevicesApi& api) { return api.revokeOthers(); });
  const std::optional<DevicesFailure> failure = co_await std::move(request);
  if (!self) co_return;
  _othersBusy = false;
  _message = failure;
  _rebuild.schedule();
  _load(true);
}

QWidget* DevicesContent::card(const DeviceEntry& d) {
  const AppLocalizations& l = paneTexts(this);
  auto* card = new SettingsCard(nullptr, QMargins(16, 12, 16, 12), this);
  card->setObjectName(QStringLiteral("device-") + d.deviceId);
  auto* row = new QHBoxLayout;
  row->setSpacing(12);
  const bool phone = d.platform == QLatin1String("ios") || d.platform == QLatin1String("android");
  auto* icon = new PaneIcon(phone ? kPhoneGlyph : kMonitorGlyph, 20, QkColorRole::textSecondary, card);
  icon->setObjectName(QStringLiteral("device-icon-") + d.deviceId);
  icon->setAccessibleName(phone ? QStringLiteral("phone") : QStringLiteral("computer"));
  row->addWidget(icon, 0, Qt::AlignTop);
  auto* text = new QVBoxLayout;
  text->setSpacing(2);
  auto* head = new QHBoxLayout;
  head->setSpacing(8);
  // Labels are the user's own words: plain text only.
  head->addWidget(paneText(name(d), QStringLiteral("device-name-") + d.deviceId, 14, QkColorRole::textPrimary, false, 600));
  if (d.current) {
    auto* tag = new QkTag({.text = l.devicesThisDevice(), .tone = QkTagTone::accent});
    tag->setObjectName(QStringLiteral("device-this-") + d.deviceId);
    head->addWidget(tag);
  }
  head->addStretch(1);
  text->addLayout(head);
  QStringList first{platformName(d.platform)};
  if (!d.appVersion.isEmpty()) first << l.devicesAppVersion(d.appVersion);
  const QString line1 = first.join(QStringLiteral(" · "));
  if (!line1.isEmpty()) text->addWidget(paneText(line1, QStringLiteral("device-line1-") + d.deviceId, 12.5, QkColorRole::textSecondary));
  QStringList second;
  if (d.lastSeenUs > 0) second << l.devicesLastActive(paneDateTime(l, d.lastSeenUs));
  if (!d.lastIpCountry.isEmpty()) second << l.countryName(d.lastIpCountry);
  if (!second.isEmpty())
    text->addWidget(paneText(second.join(QStringLiteral(" · ")), QStringLiteral("device-line2-") + d.deviceId, 12.5,
                             QkColorRole::textSecondary));
  row->addLayout(text, 1);
  if (!d.current) {
    if (_signingOut.contains(d.deviceId)) {
      auto* spin = new QkSpinner(16, card);
      spin->setObjectName(QStringLiteral("sign-out-spinner-") + d.deviceId);
      row->addWidget(spin, 0, Qt::AlignVCenter);
    } else {
      auto* out = new QkButton(l.devicesSignOut(), QkButtonVariant::secondary, card);
      out->setObjectName(QStringLiteral("sign-out-") + d.deviceId);
      out->setSemanticLabel(l.devicesSignOutLabel(name(d)));
      out->setSizes(32, 13, 8);
      if (!_othersBusy) out->setOnPressed([this, d] { _signOut(d); });
      row->addWidget(out, 0, Qt::AlignVCenter);
    }
  }
  card->body()->addLayout(row);
  return card;
}

void DevicesContent::build() {
  const AppLocalizations& l = paneTexts(this);
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(10);
  switch (_phase) {
    case Phase::loading: {
      auto* rows = new QkSkeletonRows(3, l.devicesLoading(), this);
      rows->setObjectName(QStringLiteral("devices-loading"));
      col->addWidget(rows);
      break;
    }
    case Phase::failed: {
      const DevicesFailure f = _failure.value_or(DevicesFailure::unavailable);
      const QString why = f == DevicesFailure::offline    ? l.devicesLoadOffline()
                          : f == DevicesFailure::noAnswer ? l.devicesLoadNoAnswer()
                                                          : l.devicesLoadOther();
      auto* block = new QkLoadFailed(l.devicesLoadFailed(), why, l.devicesRetry(), [this] { _load(); }, this);
      block->setObjectName(QStringLiteral("devices-load-failed"));
      col->addWidget(block);
      break;
    }
    case Phase::ready:
      for (const DeviceEntry& d : _devices) col->addWidget(card(d));
      break;
  }
  if (const auto m = message()) col->addWidget(paneText(*m, QStringLiteral("devices-message"), 13, QkColorRole::textPrimary, true));
  if (_phase == Phase::ready) {
    bool others = false;
    for (const DeviceEntry& d : _devices) others = others || !d.current;
    auto* all = new QkButton(l.devicesSignOutOthers(), QkButtonVariant::outlined, this);
    all->setObjectName(QStringLiteral("sign-out-all"));
    all->setBusy(_othersBusy);
    if (others && !_othersBusy && _signingOut.isEmpty()) all->setOnPressed([this] { _signOutOthers(); });
    auto* row = new QHBoxLayout;
    row->addWidget(all);
    row->addStretch(1);
    col->addLayout(row);
    if (!others) col->addWidget(paneText(l.devicesNoOthers(), QStringLiteral("devices-no-others"), 13, QkColorRole::textSecondary));
  }
}

}  // namespace qk
