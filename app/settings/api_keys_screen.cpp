#include "settings/api_keys_screen.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "core/connection/connection.h"
#include "core/connection/connection_scope.h"
#include "core/log.h"
#include "core/public_demo/public_demo.h"
#include "l10n/app_localizations.h"
#include "qk_ui/components/qk_button.h"
#include "qk_ui/components/qk_empty_state.h"
#include "qk_ui/components/qk_spinner.h"
#include "qk_ui/components/qk_tag.h"
#include "qk_ui/components/qk_text_view.h"
#include "qk_ui/theme/qk_style_context.h"
#include "qk_ui/theme/qk_text.h"
#include "settings/settings_controller.h"
#include "settings/view/settings_blocks.h"

namespace qk {

namespace {

constexpr int kKeyCap = 5;


}  // namespace

bool apiKeysClosedHere(const QWidget* context) {
  // The theme's platform is the desktop one: keys are made here.
  (void)context;
  return false;
}

bool apiAccessIsOff(const v0::AccountProfile* profile, bool refused) {
  if (refused) return true;
  return profile && profile->api_access() == v0::API_ACCESS_OFF;
}

ApiKeysContent::ApiKeysContent(SettingsController& controller, std::function<void()> openSecurity,
                               ApiKeysOptions options, QWidget* parent)
    : QWidget(parent),
      _controller(controller),
      _openSecurity(std::move(openSecurity)),
      _options(std::move(options)),
      _rebuild(this, [this] { build(); }) {
  setObjectName(QStringLiteral("api-keys-content"));
  if (!_options.keyMaker) _options.keyMaker = [] { return generateApiKey(); };
  if (!_options.saveFile) _options.saveFile = saveApiKeyFile;
  connect(&_controller, &SettingsController::changed, this, [this] { _rebuild.schedule(); });
  if (ConnectionScope* scope = ConnectionScope::maybeOf(parent ? parent : this)) {
    connect(&scope->connection().profile(), &ObservableBase::changed, this, [this] { _rebuild.schedule(); });
  }
  build();
}

ApiKeysContent::~ApiKeysContent() {
  ++_generation;
  _dropKey();
}

void ApiKeysContent::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  if (_started || apiKeysClosedHere(this)) return;
  _started = true;
  _api = _options.api;
  if (!_api) {
    if (ConnectionScope* scope = ConnectionScope::maybeOf(this))
      _api = std::make_shared<ConnectionApiKeysApi>(scope->connection());
  }
  _load();
}

QString ApiKeysContent::sentence(const AppLocalizations& l, ApiKeysFailure f) {
  switch (f) {
    case ApiKeysFailure::offline: return l.apiKeysOffline();
    case ApiKeysFailure::noAnswer: return l.apiKeysNoAnswer();
    case ApiKeysFailure::wrongCode: return l.apiKeysWrongCode();
    case ApiKeysFailure::rateLimited: return l.apiKeysRateLimited();
    case ApiKeysFailure::mfaRequired: return l.apiKeysMfaOff();
    case ApiKeysFailure::rejected:
    case ApiKeysFailure::notAllowed:
    case ApiKeysFailure::unavailable: return l.apiKeysUnavailable();
  }
  return l.apiKeysUnavailable();
}

std::optional<QString> ApiKeysContent::revocationSentence(const AppLocalizations& l, const QString& reason) {
  if (reason == QLatin1String("password_reset")) return l.apiKeysWhyPasswordReset();
  if (reason == QLatin1String("password_change")) return l.apiKeysWhyPasswordChange();
  if (reason == QLatin1String("logout_all_devices")) return l.apiKeysWhyLogoutAll();
  if (reason == QLatin1String("support_sign_out_all")) return l.apiKeysWhySupportSignOut();
  if (reason == QLatin1String("support_two_step_reset")) return l.apiKeysWhySupportTwoStep();
  return std::nullopt;
}

std::optional<QString> ApiKeysContent::listMessage() const {
  return _listMessage ? std::optional<QString>((*_listMessage)(paneTexts(this))) : std::nullopt;
}

std::optional<QString> ApiKeysContent::codeError() const {
  return _codeError ? std::optional<QString>((*_codeError)(paneTexts(this))) : std::nullopt;
}

std::optional<QString> ApiKeysContent::formMessage() const {
  return _formMessage ? std::optional<QString>((*_formMessage)(paneTexts(this))) : std::nullopt;
}

bool ApiKeysContent::_accessOff() const {
  const v0::AccountProfile* profile = nullptr;
  std::shared_ptr<const v0::AccountProfile> held;
  if (ConnectionScope* scope = ConnectionScope::maybeOf(this)) {
    held = scope->connection().profile().value();
    profile = held.get();
  }
  return apiAccessIsOff(profile, _controller.apiAccessRefused());
}

bool ApiKeysContent::_mfaOff() const {
  switch (_controller.mfaKnown()) {
    case MfaKnown::off: return true;
    case MfaKnown::on: return false;
    case MfaKnown::unknown: return _mfaRefused;
  }
  return _mfaRefused;
}

int ApiKeysContent::_unrevoked() const {
  int n = 0;
  for (const ApiKeyEntry& k : _keys) n += k.revoked ? 0 : 1;
  return n;
}

bool ApiKeysContent::_atCap() const { return !_accessOff() && _phase == Phase::ready && _unrevoked() >= kKeyCap; }

void ApiKeysContent::_openForm() {
  _view = View::form;
  _form = std::make_shared<ApiKeyFormState>();
  _codeError.reset();
  _formMessage.reset();
  _listMessage.reset();
  _rebuild.schedule();
}

void ApiKeysContent::_closeForm() {
  if (_creating) return;
  _view = View::list;
  _codeError.reset();
  _formMessage.reset();
  _form = std::make_shared<ApiKeyFormState>();
  _rebuild.schedule();
}

void ApiKeysContent::_dropKey() {
  if (_newKey) _newKey->wipe();
  _newKey.reset();
  _newKeyId.clear();
}

void ApiKeysContent::_stored() {
  _dropKey();
  _view = View::list;
  _rebuild.schedule();
}

QCoro::Task<void> ApiKeysContent::_load(bool keepList) {
  QPointer<ApiKeysContent> self(this);
  const uint64_t generation = ++_generation;
  if (!keepList) {
    _phase = Phase::loading;
    _failure.reset();
    _rebuild.schedule();
  }
  std::shared_ptr<ApiKeysApi> api = _api;
  QList<ApiKeyEntry> list;
  std::optional<ApiKeysFailure> failure;
  try {
    if (!api) throw ApiKeysException(ApiKeysFailure::offline);
    auto asking = api->list();
    list = co_await std::move(asking);
  } catch (const ApiKeysException& e) {
    failure = e.failure();
  } catch (const std::exception& e) {
    logLine(QStringLiteral("api keys: ") + typeNameOf(typeid(e)));
    failure = ApiKeysFailure::unavailable;
  }
  if (!self || generation != _generation) co_return;
  if (!failure) {
    _keys = list;
    _phase = Phase::ready;
    _failure.reset();
  } else {
    _failure = failure;
    _phase = keepList && _phase == Phase::ready && !_keys.isEmpty() ? Phase::ready : Phase::failed;
  }
  _rebuild.schedule();
}

QCoro::Task<void> ApiKeysContent::_revoke(ApiKeyEntry key) {
  QPointer<ApiKeysContent> self(this);
  const AppLocalizations& l = paneTexts(this);
  auto asking = showSettingsConfirm(this, l.apiKeysRevokeTitle(key.label), l.apiKeysRevokeText(),
                                    l.apiKeysRevokeConfirm(), l.apiKeysRevokeTip());
  const bool confirmed = co_await std::move(asking);
  if (!confirmed || !self) co_return;
  _revoking.insert(key.keyId);
  _listMessage.reset();
  _rebuild.schedule();
  std::shared_ptr<ApiKeysApi> api = _api;
  std::optional<ApiKeysFailure> failure;
  try {
    if (!api) throw ApiKeysException(ApiKeysFailure::offline);
    auto request = api->revoke(key.keyId);
    co_await std::move(request);
  } catch (const ApiKeysException& e) {
    failure = e.failure();
  } catch (const std::exception& e) {
    logLine(QStringLiteral("api keys: ") + typeNameOf(typeid(e)));
    failure = ApiKeysFailure::unavailable;
  }
  if (!self) co_return;
  _revoking.remove(key.keyId);
  if (failure) _listMessage = [f = *failure](const AppLocalizations& l) { return sentence(l, f); };
  else _listMessage.reset();
  _rebuild.schedule();
  _load(true);
}

QCoro::Task<void> ApiKeysContent::_create(ApiKeyDraft draft) {
  if (_creating) co_return;
  QPointer<ApiKeysContent> self(this);
  _creating = true;
  _codeError.reset();
  _formMessage.reset();
  _rebuild.schedule();
  std::shared_ptr<GeneratedApiKey> key;
  std::optional<ApiKeysFailure> failure;
  CreatedApiKey created;
  std::shared_ptr<ApiKeysApi> api = _api;
  try {
    key = _options.keyMaker();
    if (!key) throw std::runtime_error("no key pair");
    if (!api) throw ApiKeysException(ApiKeysFailure::offline);
    auto request = api->create(draft.label, draft.scopes, draft.ipAllow, draft.mfaCode, key->publicKeyBytes());
    created = co_await std::move(request);
  } catch (const ApiKeysException& e) {
    failure = e.failure();
  } catch (const std::exception& e) {
    logLine(QStringLiteral("api keys: could not make a key: ") + typeNameOf(typeid(e)));
    failure = ApiKeysFailure::unavailable;
  }
  if (!self) {
    if (key) key->wipe();
    co_return;
  }
  if (!failure) {
    _creating = false;
    _dropKey();
    _newKey = std::move(key);
    _newKeyId = created.keyId;
    _privateState = std::make_shared<ApiKeyPrivateState>();
    _form = std::make_shared<ApiKeyFormState>();
    _view = View::privateKey;
    _rebuild.schedule();
    _load(true);
    co_return;
  }
  if (key) key->wipe();
  auto handling = _createFailed(*failure);
  co_await std::move(handling);
}

QCoro::Task<void> ApiKeysContent::_createFailed(ApiKeysFailure failure) {
  QPointer<ApiKeysContent> self(this);
  if (failure != ApiKeysFailure::offline) {
    _form->code.clear();
    if (auto* form = findChild<ApiKeyForm*>()) form->clearCode();
  }
  _creating = false;
  _rebuild.schedule();
  switch (failure) {
    case ApiKeysFailure::noAnswer:
      _view = View::list;
      _listMessage = [](const AppLocalizations& t) { return t.apiKeysNoAnswerCreate(); };
      _load(true);
      break;
    case ApiKeysFailure::wrongCode:
      _codeError = [failure](const AppLocalizations& t) { return sentence(t, failure); };
      break;
    case ApiKeysFailure::mfaRequired:
      _mfaRefused = true;
      _controller.markMfa(MfaKnown::off);
      break;
    case ApiKeysFailure::rejected: {
      auto reload = _load(true);
      co_await std::move(reload);
      if (!self) co_return;
      if (_atCap()) _formMessage = [](const AppLocalizations& t) { return t.apiKeysCap(); };
      else _formMessage = [failure](const AppLocalizations& t) { return sentence(t, failure); };
      _rebuild.schedule();
      break;
    }
    case ApiKeysFailure::notAllowed:
      _controller.markApiAccessRefused();
      _view = View::list;
      break;
    case ApiKeysFailure::offline:
    case ApiKeysFailure::rateLimited:
    case ApiKeysFailure::unavailable:
      _formMessage = [failure](const AppLocalizations& t) { return sentence(t, failure); };
      break;
  }
}

QWidget* ApiKeysContent::mfaOffView() {
  const AppLocalizations& l = paneTexts(this);
  auto* w = new QWidget(this);
  auto* col = new QVBoxLayout(w);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(14);
  col->addWidget(new SettingsNote({.text = l.apiKeysMfaOff(), .key = QStringLiteral("api-key-mfa-off")}, w));
  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  row->addStretch(1);
  auto* cancel = new QkButton(l.apiKeysCancel(), QkButtonVariant::secondary, w);
  cancel->setObjectName(QStringLiteral("api-key-cancel"));
  cancel->setOnPressed([this] { _closeForm(); });
  auto* go = new QkButton(l.apiKeysGoSecurity(), QkButtonVariant::primary, w);
  go->setObjectName(QStringLiteral("api-key-go-security"));
  go->setOnPressed(_openSecurity);
  row->addWidget(cancel);
  row->addWidget(go);
  col->addLayout(row);
  return w;
}

QWidget* ApiKeysContent::keyCard(const ApiKeyEntry& k) {
  const AppLocalizations& l = paneTexts(this);
  auto* card = new SettingsCard(nullptr, QMargins(16, 12, 16, 12), this);
  card->setObjectName(QStringLiteral("api-key-row-") + k.keyId);
  auto* row = new QHBoxLayout;
  row->setSpacing(12);
  auto* text = new QVBoxLayout;
  text->setSpacing(3);
  auto* head = new QHBoxLayout;
  head->setSpacing(8);
  // The label is the trader's own words: plain text.
  head->addWidget(paneText(k.label, QStringLiteral("api-key-label-") + k.keyId, 14, QkColorRole::textPrimary, false, 600));
  const std::optional<QString> why = k.revoked ? revocationSentence(l, k.revokedReason) : std::nullopt;
  if (k.revoked && !why) {
    auto* tag = new QkTag({.text = l.apiKeysRevokedTag()});
    tag->setObjectName(QStringLiteral("api-key-revoked-") + k.keyId);
    head->addWidget(tag);
  }
  head->addStretch(1);
  text->addLayout(head);
  if (why) text->addWidget(paneText(*why, QStringLiteral("api-key-revoked-why-") + k.keyId, 12.5, QkColorRole::textSecondary));
  auto* id = new QLabel(k.keyId, card);
  id->setObjectName(QStringLiteral("api-key-id-") + k.keyId);
  id->setTextFormat(Qt::PlainText);
  id->setFont(QkText::ui(12).font);
  id->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  QPalette pal = id->palette();
  pal.setColor(QPalette::WindowText, QkStyleContext::qk(this).color(QkColorRole::textSecondary));
  id->setPalette(pal);
  text->addWidget(id);
  for (const QString& s : k.scopes) {
    const QString shown = s == QLatin1String("read")    ? l.apiKeysScopeRead()
                          : s == QLatin1String("trade") ? l.apiKeysScopeTrade()
                                                        : s;
    text->addWidget(paneText(shown, QStringLiteral("api-key-scope-") + k.keyId + u'-' + s, 12.5));
  }
  text->addWidget(paneText(k.ipAllow.isEmpty() ? l.apiKeysAnyAddress() : k.ipAllow.join(QStringLiteral(", ")),
                           QStringLiteral("api-key-ips-") + k.keyId, 12.5, QkColorRole::textSecondary));
  text->addWidget(paneText(k.lastUsedUs <= 0 ? l.apiKeysNeverUsed() : l.apiKeysLastUsed(paneDateTime(l, k.lastUsedUs)),
                           QStringLiteral("api-key-used-") + k.keyId, 12.5, QkColorRole::textSecondary));
  row->addLayout(text, 1);
  if (!k.revoked) {
    if (_revoking.contains(k.keyId)) {
      auto* spin = new QkSpinner(16, card);
      spin->setObjectName(QStringLiteral("api-key-revoking-") + k.keyId);
      row->addWidget(spin, 0, Qt::AlignTop);
    } else {
      auto* revoke = new QkButton(l.apiKeysRevoke(), QkButtonVariant::secondary, card);
      revoke->setObjectName(QStringLiteral("api-key-revoke-") + k.keyId);
      revoke->setSemanticLabel(l.apiKeysRevokeTitle(k.label));
      revoke->setToolTip(l.apiKeysRevokeTitle(k.label));
      revoke->setSizes(32, 13, 8);
      revoke->setOnPressed([this, k] { _revoke(k); });
      row->addWidget(revoke, 0, Qt::AlignTop);
    }
  }
  card->body()->addLayout(row);
  if (k.revoked) {
    auto* fade = new QGraphicsOpacityEffect(card);
    fade->setOpacity(0.55);
    card->setGraphicsEffect(fade);
  }
  return card;
}

QWidget* ApiKeysContent::listView() {
  const AppLocalizations& l = paneTexts(this);
  const bool demo = PublicDemoScope::isOn(this);
  auto* w = new QWidget(this);
  auto* col = new QVBoxLayout(w);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(10);
  if (_accessOff()) {
    auto* box = new SettingsCard(nullptr, QMargins(16, 14, 16, 14), w);
    box->setObjectName(QStringLiteral("api-keys-off-body"));
    box->body()->addWidget(paneText(l.apiKeysAccessOff(), QStringLiteral("api-keys-off-title"), 14,
                                    QkColorRole::textPrimary, false, 600));
    if (!demo) {
      box->body()->addSpacing(4);
      box->body()->addWidget(paneText(l.apiKeysAccessOffBroker(), QStringLiteral("api-keys-off-broker"), 13,
                                      QkColorRole::textSecondary));
    }
    col->addWidget(box);
    if (_phase == Phase::ready && _unrevoked() > 0) {
      col->addWidget(paneText(demo ? l.apiKeysKeptDemo() : l.apiKeysKept(), QStringLiteral("api-keys-off-kept"), 13,
                              QkColorRole::textSecondary));
    }
  } else {
    auto* create = new QkButton(l.apiKeysCreate(), QkButtonVariant::primary, w);
    create->setObjectName(QStringLiteral("api-keys-create"));
    if (!_atCap()) create->setOnPressed([this] { _openForm(); });
    auto* row = new QHBoxLayout;
    row->addWidget(create);
    row->addStretch(1);
    col->addLayout(row);
    if (_atCap()) col->addWidget(paneText(l.apiKeysCap(), QStringLiteral("api-keys-cap"), 13, QkColorRole::textSecondary));
  }
  if (const auto m = listMessage()) col->addWidget(paneText(*m, QStringLiteral("api-keys-message"), 13, QkColorRole::textPrimary, true));
  const auto failedBlock = [&](bool keep, const QString& key) {
    const ApiKeysFailure f = _failure.value_or(ApiKeysFailure::unavailable);
    const QString why = f == ApiKeysFailure::offline    ? l.apiKeysLoadOffline()
                        : f == ApiKeysFailure::noAnswer ? l.apiKeysLoadNoAnswer()
                                                        : l.apiKeysLoadOther();
    auto* block = new QkLoadFailed(l.apiKeysLoadFailed(), why, l.apiKeysRetry(), [this, keep] { _load(keep); }, w);
    block->setObjectName(key);
    return block;
  };
  switch (_phase) {
    case Phase::loading: {
      auto* rows = new QkSkeletonRows(3, l.apiKeysPlaceholder(), w);
      rows->setObjectName(QStringLiteral("api-keys-loading"));
      col->addWidget(rows);
      break;
    }
    case Phase::failed: col->addWidget(failedBlock(false, QStringLiteral("api-keys-load-failed"))); break;
    case Phase::ready:
      if (_failure) col->addWidget(failedBlock(true, QStringLiteral("api-keys-refresh-failed")));
      if (!_failure && _keys.isEmpty()) {
        auto* empty = new QkEmptyState(l.apiKeysEmpty(), {}, {}, w);
        empty->setObjectName(QStringLiteral("api-keys-empty"));
        col->addWidget(empty);
      }
      for (const ApiKeyEntry& k : _keys) col->addWidget(keyCard(k));
      break;
  }
  return w;
}

void ApiKeysContent::build() {
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  if (apiKeysClosedHere(this)) {
    col->addWidget(paneText(paneTexts(this).apiKeysDesktopLine(), QStringLiteral("api-keys-desktop-line")));
    return;
  }
  if (_accessOff() && _view == View::form) _view = View::list;
  switch (_view) {
    case View::privateKey:
      if (_newKey) {
        col->addWidget(new ApiKeyPrivateView({.key = _newKey.get(),
                                              .keyId = _newKeyId,
                                              .canSaveFile = _options.canSaveFile,
                                              .saver = _options.saveFile,
                                              .stored = [this] { _stored(); },
                                              .state = _privateState},
                                             this));
      }
      break;
    case View::form:
      if (_mfaOff()) {
        col->addWidget(mfaOffView());
      } else {
        col->addWidget(new ApiKeyForm(_form,
                                      {.busy = _creating,
                                       .submit = [this](ApiKeyDraft d) { _create(std::move(d)); },
                                       .cancel = [this] { _closeForm(); },
                                       .codeError = codeError(),
                                       .formMessage = formMessage(),
                                       .publicDemo = PublicDemoScope::isOn(this)},
                                      this));
      }
      break;
    case View::list: col->addWidget(listView()); break;
  }
}

}  // namespace qk
