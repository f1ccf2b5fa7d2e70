/*
 * Runs the pane that lists a trader's API keys, creates new ones and revokes old ones. The widgets
 * for its views are built once; _view and _phase say what is visible, and _refresh() applies them.
 * Requests run as coroutines that change the pane's fields and then mark _update dirty, which
 * leads back to _refresh(). Creating goes from the form through _create() to the private key view,
 * or through _createFailed() to a message. After each await the code tests a life token, because
 * the pane can be closed while an answer is still on its way.
 */
#include "settings/api_keys_screen.h"
#include "l10n/texts_at.h"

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
#include "qk_ui/l10n/live_texts.h"
#include "qk_ui/theme/qk_style_context.h"
#include "qk_ui/theme/qk_text.h"
#include "settings/settings_controller.h"
#include "settings/view/settings_blocks.h"

namespace qk {

namespace {

// Counts keys that are not revoked: five live keys and three revoked ones are at the cap, four
// live and three revoked are not.
constexpr int kKeyCap = 5;


}  // namespace

bool apiKeysClosedHere(const QWidget* context) {
  // The theme's platform is the desktop one: keys are made here.
  (void)context;
  return false;
}

// A refusal already met outweighs the profile. Without a profile and without a refusal, access
// counts as on, so the pane stays usable until something says otherwise.
bool apiAccessIsOff(const v0::AccountProfile* profile, bool refused) {
  if (refused) return true;
  return profile && profile->api_access() == v0::API_ACCESS_OFF;
}

namespace {

// One scope line of a key's card, kept by the scope's word.
class ScopeLine : public QkTextView {
 public:
  ScopeLine(const QString& keyId, const QString& scope, QWidget* parent)
      : QkTextView(QString(), QkText::ui(12.5), QkColorRole::textPrimary, parent) {
    setObjectName(QStringLiteral("api-key-scope-") + keyId + u'-' + scope);
    set(scope);
    qkBindTexts(this, [this](const AppLocalizations&) { set(_scope); });
  }
  // Keeps the raw word, so the binding can translate it again after a language change. A scope
  // word without a translation is shown as it came.
  void set(const QString& scope) {
    _scope = scope;
    const AppLocalizations& l = textsAt(this);
    setText(scope == QLatin1String("read")    ? l.apiKeysScopeRead()
            : scope == QLatin1String("trade") ? l.apiKeysScopeTrade()
                                              : scope);
  }

 private:
  QString _scope;
};

}  // namespace

// What one key's card shows.
struct ApiKeyCardItem {
  ApiKeyEntry key;
  // Known only to this pane: it comes from the _revoking set, not from the key list.
  bool revoking = false;
};

// One key: label, revocation, id, scopes, addresses, last use, and Revoke
// (or a spinner while the revoke is under way). Kept by key id.
class ApiKeyCard : public SettingsCard {
 public:
  // The key id is built into the object names and the id label here and is not updated by set(). A
  // card may therefore be reused only for the same key, which _refreshList() ensures by keying the
  // cards by id.
  ApiKeyCard(const ApiKeyCardItem& item, std::function<void(const ApiKeyEntry&)> revoke, QWidget* parent)
      : SettingsCard(nullptr, QMargins(16, 12, 16, 12), parent), _revokeAction(std::move(revoke)) {
    const QString id = item.key.keyId;
    const AppLocalizations& l = textsAt(parent);
    setObjectName(QStringLiteral("api-key-row-") + id);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    auto* text = new QVBoxLayout;
    text->setSpacing(3);
    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    // The label is the trader's own words: plain text.
    _label = paneText(QString(), QStringLiteral("api-key-label-") + id, 14, QkColorRole::textPrimary, false, 600);
    head->addWidget(_label);
    _revokedTag = new QkTag({.text = l.apiKeysRevokedTag()});
    _revokedTag->setObjectName(QStringLiteral("api-key-revoked-") + id);
    head->addWidget(_revokedTag);
    head->addStretch(1);
    text->addLayout(head);
    _why = paneText(QString(), QStringLiteral("api-key-revoked-why-") + id, 12.5, QkColorRole::textSecondary);
    text->addWidget(_why);
    auto* idLabel = new QLabel(id, this);
    idLabel->setObjectName(QStringLiteral("api-key-id-") + id);
    idLabel->setTextFormat(Qt::PlainText);
    idLabel->setFont(QkText::ui(12).font);
    idLabel->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    qkFollowTextRole(idLabel, QkColorRole::textSecondary);
    text->addWidget(idLabel);
    _scopesColumn = new QkKeyedColumn(this);
    _scopesColumn->setSpacing(3);
    text->addWidget(_scopesColumn);
    _scopes = std::make_unique<QkKeyedRows<QString, ScopeLine>>(
        _scopesColumn, [id](const QString& scope, QWidget* p) { return new ScopeLine(id, scope, p); });
    _ips = paneText(QString(), QStringLiteral("api-key-ips-") + id, 12.5, QkColorRole::textSecondary);
    text->addWidget(_ips);
    _used = paneText(QString(), QStringLiteral("api-key-used-") + id, 12.5, QkColorRole::textSecondary);
    text->addWidget(_used);
    row->addLayout(text, 1);
    _spinner = new QkSpinner(16, this);
    _spinner->setObjectName(QStringLiteral("api-key-revoking-") + id);
    row->addWidget(_spinner, 0, Qt::AlignTop);
    _revoke = new QkButton(l.apiKeysRevoke(), QkButtonVariant::secondary, this);
    _revoke->setObjectName(QStringLiteral("api-key-revoke-") + id);
    _revoke->setSizes(32, 13, 8);
    // Reads _item at the moment of the press, so the action gets the entry from the latest set(),
    // not the one the card was built with.
    _revoke->setOnPressed([this] {
      if (_revokeAction) _revokeAction(_item.key);
    });
    row->addWidget(_revoke, 0, Qt::AlignTop);
    body()->addLayout(row);
    // The effect stays installed for the card's whole life; set() switches it on only for a
    // revoked key, which then paints at 55 percent.
    _fade = new QGraphicsOpacityEffect(this);
    _fade->setOpacity(0.55);
    setGraphicsEffect(_fade);
    set(item);
    qkBindTexts(this, [this](const AppLocalizations& l) {
      _revokedTag->setSpec({.text = l.apiKeysRevokedTag()});
      // Fixed words are renewed here; set() with the card's own item redoes the texts that depend
      // on the key, such as dates and the revoke title.
      _revoke->setLabel(l.apiKeysRevoke());
      set(_item);
    });
  }

  void set(const ApiKeyCardItem& item) {
    _item = item;
    const ApiKeyEntry& k = item.key;
    const AppLocalizations& l = textsAt(this);
    _label->setText(k.label);
    const std::optional<QString> why =
        k.revoked ? ApiKeysContent::revocationSentence(l, k.revokedReason) : std::nullopt;
    // The tag and the sentence exclude each other: a revoked key with a known reason shows the
    // sentence, one without a known reason shows the tag, and a live key shows neither.
    _revokedTag->setVisible(k.revoked && !why);
    _why->setVisible(bool(why));
    if (why) _why->setText(*why);
    // A copy of the words: the item is the card's own.
    const QStringList scopes = k.scopes;
    _scopes->setItems(scopes, [](const QString& s) { return s; });
    // An empty allow list means the key works from any address, so it is spelled out and not left
    // as a blank line.
    _ips->setText(k.ipAllow.isEmpty() ? l.apiKeysAnyAddress() : k.ipAllow.join(QStringLiteral(", ")));
    // Zero or a negative time stands for a key that has not been used.
    _used->setText(k.lastUsedUs <= 0 ? l.apiKeysNeverUsed() : l.apiKeysLastUsed(paneDateTime(l, k.lastUsedUs)));
    // Spinner and button share one place: a live key shows exactly one of them, a revoked key
    // neither.
    _spinner->setVisible(!k.revoked && item.revoking);
    _revoke->setVisible(!k.revoked && !item.revoking);
    _revoke->setSemanticLabel(l.apiKeysRevokeTitle(k.label));
    _revoke->setToolTip(l.apiKeysRevokeTitle(k.label));
    _fade->setEnabled(k.revoked);
  }

 private:
  ApiKeyCardItem _item;
  std::function<void(const ApiKeyEntry&)> _revokeAction;
  QkTextView* _label = nullptr;
  QkTag* _revokedTag = nullptr;
  QkTextView* _why = nullptr;
  QkKeyedColumn* _scopesColumn = nullptr;
  std::unique_ptr<QkKeyedRows<QString, ScopeLine>> _scopes;
  QkTextView* _ips = nullptr;
  QkTextView* _used = nullptr;
  QkSpinner* _spinner = nullptr;
  QkButton* _revoke = nullptr;
  QGraphicsOpacityEffect* _fade = nullptr;
};

// The pane's widgets, made once.
struct ApiKeysContent::Parts {
  QWidget* desktopLine = nullptr;
  // The list view.
  QWidget* list = nullptr;
  QWidget* offBox = nullptr;
  QWidget* offBroker = nullptr;
  QkTextView* offKept = nullptr;
  QWidget* createRow = nullptr;
  QkButton* create = nullptr;
  QWidget* cap = nullptr;
  QkTextView* message = nullptr;
  QWidget* loading = nullptr;
  QkLoadFailed* loadFailed = nullptr;
  QkLoadFailed* refreshFailed = nullptr;
  QWidget* empty = nullptr;
  std::unique_ptr<QkKeyedRows<ApiKeyCardItem, ApiKeyCard>> cards;
  // The "turn on two-step" view and the form.
  QWidget* mfaOff = nullptr;
  QkButton* mfaCancel = nullptr;
  QWidget* formHost = nullptr;
  // One form for the pane's whole life, hidden and reset between uses, unlike the private key
  // view, which is made anew for each key.
  ApiKeyForm* form = nullptr;
  // The private key of the key just made.
  QWidget* privateHost = nullptr;
  // A QPointer, since this view is deleted with deleteLater() while the other parts stay.
  QPointer<ApiKeyPrivateView> privateView;
};

ApiKeysContent::ApiKeysContent(SettingsController& controller, std::function<void()> openSecurity,
                               ApiKeysOptions options, QWidget* parent)
    : QWidget(parent),
      _controller(controller),
      _openSecurity(std::move(openSecurity)),
      _options(std::move(options)),
      _update(this, [this] { _refresh(); }) {
  setObjectName(QStringLiteral("api-keys-content"));
  if (!_options.keyMaker) _options.keyMaker = [] { return generateApiKey(); };
  if (!_options.saveFile) _options.saveFile = apiKeyFileSaverAt(this);
  connect(&_controller, &SettingsController::changed, this, [this] { _update.markDirty(); });
  // Without a connection scope there is no profile to follow; _accessOff() then relies on the
  // controller's refusal flag alone.
  if (ConnectionScope* scope = ConnectionScope::maybeOf(parent ? parent : this)) {
    connect(&scope->connection().profile(), &ObservableBase::changed, this, [this] { _update.markDirty(); });
  }
  build();
}

ApiKeysContent::~ApiKeysContent() {
  // Makes the number held by a load still under way out of date. _dropKey() then wipes the key
  // while the private view, a child widget, still exists and shares it.
  ++_generation;
  _dropKey();
}

void ApiKeysContent::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // Only the first show starts loading; hiding and showing the pane again keeps the list it has.
  if (_started || apiKeysClosedHere(this)) return;
  _started = true;
  _api = _options.api;
  // An API given in the options goes first. If there is no scope either, _api stays null, and the
  // requests below turn that into an offline failure.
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
  // Reached only by a value outside the listed ones. The switch has no default, so a compiler can
  // point out a new failure that lacks a sentence.
  return l.apiKeysUnavailable();
}

// The reasons are compared exactly, case included. No result tells the card to fall back to its
// plain revoked tag.
std::optional<QString> ApiKeysContent::revocationSentence(const AppLocalizations& l, const QString& reason) {
  if (reason == QLatin1String("password_reset")) return l.apiKeysWhyPasswordReset();
  if (reason == QLatin1String("password_change")) return l.apiKeysWhyPasswordChange();
  if (reason == QLatin1String("logout_all_devices")) return l.apiKeysWhyLogoutAll();
  if (reason == QLatin1String("support_sign_out_all")) return l.apiKeysWhySupportSignOut();
  if (reason == QLatin1String("support_two_step_reset")) return l.apiKeysWhySupportTwoStep();
  return std::nullopt;
}

// Messages are stored as functions of the texts and not as strings, so a message already on screen
// changes with the language. The two methods below work the same way.
std::optional<QString> ApiKeysContent::listMessage() const {
  return _listMessage ? std::optional<QString>((*_listMessage)(textsAt(this))) : std::nullopt;
}

std::optional<QString> ApiKeysContent::codeError() const {
  return _codeError ? std::optional<QString>((*_codeError)(textsAt(this))) : std::nullopt;
}

std::optional<QString> ApiKeysContent::formMessage() const {
  return _formMessage ? std::optional<QString>((*_formMessage)(textsAt(this))) : std::nullopt;
}

bool ApiKeysContent::_accessOff() const {
  const v0::AccountProfile* profile = nullptr;
  std::shared_ptr<const v0::AccountProfile> held;
  if (ConnectionScope* scope = ConnectionScope::maybeOf(this)) {
    // `held` keeps the profile alive until the function returns; the raw pointer alone would not,
    // should the connection put a new profile in its place.
    held = scope->connection().profile().value();
    profile = held.get();
  }
  return apiAccessIsOff(profile, _controller.apiAccessRefused());
}

// What the controller knows decides first. The refusal remembered from a create request counts
// only while the controller knows nothing, so turning two-step on later opens the form again
// despite that refusal.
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

// False until a list has loaded, since the count would mean nothing before that. A create request
// can thus still be refused by the server; _createFailed() looks at the cap again then.
bool ApiKeysContent::_atCap() const { return !_accessOff() && _phase == Phase::ready && _unrevoked() >= kKeyCap; }

void ApiKeysContent::_openForm() {
  _view = View::form;
  *_form = ApiKeyFormState();
  // The form shares the state object just overwritten, but its text fields hold their own text and
  // need the reset() to match.
  if (_parts && _parts->form) _parts->form->reset();
  _codeError.reset();
  _formMessage.reset();
  _listMessage.reset();
  _update.markDirty();
}

void ApiKeysContent::_closeForm() {
  // While a create request runs the form has to stay, because its answer may need the form for a
  // message.
  if (_creating) return;
  _view = View::list;
  _codeError.reset();
  _formMessage.reset();
  // What was typed goes with the form.
  *_form = ApiKeyFormState();
  if (_parts && _parts->form) _parts->form->reset();
  _update.markDirty();
}

void ApiKeysContent::_dropKey() {
  // Wiping comes before letting go: the private view has its own share, so reset() alone would
  // leave the key in memory and readable there.
  if (_newKey) _newKey->wipe();
  _newKey.reset();
  _newKeyId.clear();
}

void ApiKeysContent::_stored() {
  _dropKey();
  _view = View::list;
  _update.markDirty();
}

// With keepList the present list stays visible while the new one is fetched; without it the pane
// goes back to the loading rows. Failures are stored for display and not thrown to the caller.
QCoro::Task<void> ApiKeysContent::_load(bool keepList) {
  const QkLifeToken life = _life.token();
  // Lets the newest load win. If load 3 is still waiting when a revoke starts load 4, the answer
  // to 3 finds _generation at 4 and is dropped, even if it arrives last.
  const uint64_t generation = ++_generation;
  if (!keepList) {
    _phase = Phase::loading;
    _failure.reset();
    _update.markDirty();
  }
  // The coroutine's own share keeps the API object alive through the await, even if the pane goes.
  std::shared_ptr<ApiKeysApi> api = _api;
  QList<ApiKeyEntry> list;
  std::optional<ApiKeysFailure> failure;
  try {
    // Thrown inside the try, so a missing API takes the same path as a failed request.
    if (!api) throw ApiKeysException(ApiKeysFailure::offline);
    auto asking = api->list();
    list = co_await std::move(asking);
  } catch (const ApiKeysException& e) {
    failure = e.failure();
  } catch (const std::exception& e) {
    logLine(QStringLiteral("api keys: ") + typeNameOf(typeid(e)));
    failure = ApiKeysFailure::unavailable;
  }
  // The life token must be tested first: _generation is a member and cannot be read once the pane
  // is gone.
  if (!life || generation != _generation) co_return;
  if (!failure) {
    _keys = list;
    _phase = Phase::ready;
    _failure.reset();
  } else {
    _failure = failure;
    // A failed reload keeps two loaded keys on screen with the error beside them. If the list was
    // empty, or had not loaded yet, there is nothing worth keeping and the pane shows the full
    // failure view.
    _phase = keepList && _phase == Phase::ready && !_keys.isEmpty() ? Phase::ready : Phase::failed;
  }
  _update.markDirty();
}

// Takes the entry by value: the card that passed it may be rebuilt or removed while the question
// is open.
QCoro::Task<void> ApiKeysContent::_revoke(ApiKeyEntry key) {
  const QkLifeToken life = _life.token();
  auto asking = showSettingsConfirm(this, [label = key.label](const AppLocalizations& t) -> SettingsConfirmTexts {
    return {t.apiKeysRevokeTitle(label), t.apiKeysRevokeText(), t.apiKeysRevokeConfirm(), t.apiKeysRevokeTip()};
  });
  const bool confirmed = co_await std::move(asking);
  // The dialog can stay open for long, so the pane may be gone even when the answer is yes.
  if (!confirmed || !life) co_return;
  // From here until the answer the card shows its spinner in place of the Revoke button.
  _revoking.insert(key.keyId);
  _listMessage.reset();
  _update.markDirty();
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
  if (!life) co_return;
  // Taken out whatever the outcome, so a failed revoke offers its button again.
  _revoking.remove(key.keyId);
  if (failure) _listMessage = [f = *failure](const AppLocalizations& l) { return sentence(l, f); };
  else _listMessage.reset();
  _update.markDirty();
  // The pane does not mark the key as revoked by itself; it asks for the list again. This happens
  // after a failure too, since a request without an answer may still have taken effect.
  _load(true);
}

QCoro::Task<void> ApiKeysContent::_create(ApiKeyDraft draft) {
  // There is no await between this test and setting _creating below, so two quick submits cannot
  // both get through.
  if (_creating) co_return;
  const QkLifeToken life = _life.token();
  _creating = true;
  _codeError.reset();
  _formMessage.reset();
  _update.markDirty();
  // Declared outside the try because each way out has to deal with it: handed to the private view
  // on success, wiped otherwise.
  std::shared_ptr<GeneratedApiKey> key;
  std::optional<ApiKeysFailure> failure;
  CreatedApiKey created;
  std::shared_ptr<ApiKeysApi> api = _api;
  try {
    // The pair is made here on the device, and the request below carries only its public half.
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
  // Nobody is left to show the key to, so it is wiped. The shared pointer is local, which makes
  // this possible without the pane.
  if (!life) {
    if (key) key->wipe();
    co_return;
  }
  if (!failure) {
    _creating = false;
    // Wipes a key from an earlier creation, if one is still held, before the new one takes its
    // place.
    _dropKey();
    _newKey = std::move(key);
    _newKeyId = created.keyId;
    *_form = ApiKeyFormState();
    if (_parts && _parts->form) _parts->form->reset();
    _view = View::privateKey;
    _update.markDirty();
    // Fetches the list behind the private key view, so the new key is there when the trader goes
    // back.
    _load(true);
    co_return;
  }
  // A failed attempt does not keep its pair; trying again makes a new one.
  if (key) key->wipe();
  auto handling = _createFailed(*failure);
  co_await std::move(handling);
}

// Sorts a failure by what the trader can do next: stay in the form with a message, be told to turn
// on two-step, or go back to the list.
QCoro::Task<void> ApiKeysContent::_createFailed(ApiKeysFailure failure) {
  const QkLifeToken life = _life.token();
  // Offline keeps the typed code for the next try; the other failures empty it, so a code has to
  // be entered again. Label, scopes and addresses stay in either case.
  if (failure != ApiKeysFailure::offline) {
    _form->code.clear();
    if (_parts && _parts->form) _parts->form->clearCode();
  }
  // Cleared before the messages are set, so the refresh that follows unlocks the form.
  _creating = false;
  _update.markDirty();
  switch (failure) {
    // The server may or may not have made the key. The pane leaves the form and reloads the list,
    // where the trader can see which it was.
    case ApiKeysFailure::noAnswer:
      _view = View::list;
      _listMessage = [](const AppLocalizations& t) { return t.apiKeysNoAnswerCreate(); };
      _load(true);
      break;
    case ApiKeysFailure::wrongCode:
      _codeError = [failure](const AppLocalizations& t) { return sentence(t, failure); };
      break;
    case ApiKeysFailure::mfaRequired:
      // _view stays on the form; _refresh() then shows the "turn on two-step" note in its place,
      // because _mfaOff() becomes true.
      _mfaRefused = true;
      _controller.markMfa(MfaKnown::off);
      break;
    case ApiKeysFailure::rejected: {
      // Waits for a current list first, because _atCap() counts its keys. With five live keys the
      // message names the cap, otherwise it is the general sentence.
      auto reload = _load(true);
      co_await std::move(reload);
      // A second await means a second test; the token checked in _create() says nothing about the
      // time since.
      if (!life) co_return;
      if (_atCap()) _formMessage = [](const AppLocalizations& t) { return t.apiKeysCap(); };
      else _formMessage = [failure](const AppLocalizations& t) { return sentence(t, failure); };
      _update.markDirty();
      break;
    }
    case ApiKeysFailure::notAllowed:
      // Tells the controller too, since _accessOff() asks it and the list then hides the create
      // button.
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

// Makes the widgets of all views once and leaves it to _refresh() to show the right one. Only the
// private key view is made later, when there is a key.
void ApiKeysContent::build() {
  const AppLocalizations& l = textsAt(this);
  const bool demo = PublicDemoScope::isOn(this);
  _parts = std::make_unique<Parts>();
  Parts& p = *_parts;
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  if (apiKeysClosedHere(this)) {
    p.desktopLine = paneText(l.apiKeysDesktopLine(), QStringLiteral("api-keys-desktop-line"));
    col->addWidget(p.desktopLine);
    qkBindTexts(this, [this](const AppLocalizations& t) {
      setPaneText(static_cast<QkTextView*>(_parts->desktopLine), t.apiKeysDesktopLine());
    });
    return;
  }

  // The list view.
  p.list = new QWidget(this);
  auto* lc = new QVBoxLayout(p.list);
  lc->setContentsMargins(0, 0, 0, 0);
  lc->setSpacing(10);
  auto* box = new SettingsCard(nullptr, QMargins(16, 14, 16, 14), p.list);
  box->setObjectName(QStringLiteral("api-keys-off-body"));
  QkTextView* offTitle =
      paneText(l.apiKeysAccessOff(), QStringLiteral("api-keys-off-title"), 14, QkColorRole::textPrimary, false, 600);
  box->body()->addWidget(offTitle);
  if (!demo) {
    p.offBroker = paneText(l.apiKeysAccessOffBroker(), QStringLiteral("api-keys-off-broker"), 13,
                           QkColorRole::textSecondary);
    p.offBroker->setContentsMargins(0, 4, 0, 0);
    box->body()->addWidget(p.offBroker);
  }
  p.offBox = box;
  lc->addWidget(box);
  p.offKept = paneText(demo ? l.apiKeysKeptDemo() : l.apiKeysKept(), QStringLiteral("api-keys-off-kept"), 13,
                       QkColorRole::textSecondary);
  lc->addWidget(p.offKept);
  p.createRow = new QWidget(p.list);
  auto* cr = new QHBoxLayout(p.createRow);
  cr->setContentsMargins(0, 0, 0, 0);
  p.create = new QkButton(l.apiKeysCreate(), QkButtonVariant::primary, p.createRow);
  p.create->setObjectName(QStringLiteral("api-keys-create"));
  cr->addWidget(p.create);
  cr->addStretch(1);
  lc->addWidget(p.createRow);
  p.cap = paneText(l.apiKeysCap(), QStringLiteral("api-keys-cap"), 13, QkColorRole::textSecondary);
  lc->addWidget(p.cap);
  p.message = paneText(QString(), QStringLiteral("api-keys-message"), 13, QkColorRole::textPrimary, true);
  lc->addWidget(p.message);
  auto* loading = new QkSkeletonRows(3, l.apiKeysPlaceholder(), p.list);
  loading->setObjectName(QStringLiteral("api-keys-loading"));
  p.loading = loading;
  lc->addWidget(loading);
  // This retry starts over with the loading rows, as there is no list to keep. The one below
  // reloads behind the cards that are still shown.
  p.loadFailed = new QkLoadFailed(l.apiKeysLoadFailed(), QString(), l.apiKeysRetry(), [this] { _load(false); }, p.list);
  p.loadFailed->setObjectName(QStringLiteral("api-keys-load-failed"));
  lc->addWidget(p.loadFailed);
  p.refreshFailed =
      new QkLoadFailed(l.apiKeysLoadFailed(), QString(), l.apiKeysRetry(), [this] { _load(true); }, p.list);
  p.refreshFailed->setObjectName(QStringLiteral("api-keys-refresh-failed"));
  lc->addWidget(p.refreshFailed);
  auto* empty = new QkEmptyState(l.apiKeysEmpty(), {}, {}, p.list);
  empty->setObjectName(QStringLiteral("api-keys-empty"));
  p.empty = empty;
  lc->addWidget(empty);
  auto* cards = new QkKeyedColumn(p.list);
  cards->setSpacing(10);
  lc->addWidget(cards);
  p.cards = std::make_unique<QkKeyedRows<ApiKeyCardItem, ApiKeyCard>>(
      cards, [this](const ApiKeyCardItem& item, QWidget* parent) {
        // The entry is only a reference here; _revoke() copies it into its own parameter before it
        // first waits.
        return new ApiKeyCard(item, [this](const ApiKeyEntry& k) { _revoke(k); }, parent);
      });
  col->addWidget(p.list);

  // The "turn on two-step" view.
  p.mfaOff = new QWidget(this);
  auto* mc = new QVBoxLayout(p.mfaOff);
  mc->setContentsMargins(0, 0, 0, 0);
  mc->setSpacing(14);
  auto* mfaOffNote = new SettingsNote({.text = l.apiKeysMfaOff(), .key = QStringLiteral("api-key-mfa-off")}, p.mfaOff);
  mc->addWidget(mfaOffNote);
  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  row->addStretch(1);
  auto* cancel = new QkButton(l.apiKeysCancel(), QkButtonVariant::secondary, p.mfaOff);
  p.mfaCancel = cancel;
  cancel->setOnPressed([this] { _closeForm(); });
  auto* go = new QkButton(l.apiKeysGoSecurity(), QkButtonVariant::primary, p.mfaOff);
  go->setObjectName(QStringLiteral("api-key-go-security"));
  go->setOnPressed(_openSecurity);
  row->addWidget(cancel);
  row->addWidget(go);
  mc->addLayout(row);
  col->addWidget(p.mfaOff);

  // The form, over the pane's kept form state.
  p.formHost = new QWidget(this);
  auto* fc = new QVBoxLayout(p.formHost);
  fc->setContentsMargins(0, 0, 0, 0);
  // Form and pane share the _form state object. That is why the pane assigns new values into it
  // and does not replace the pointer: the form would go on using the old one.
  p.form = new ApiKeyForm(_form,
                          {.busy = _creating,
                           .submit = [this](ApiKeyDraft d) { _create(std::move(d)); },
                           .cancel = [this] { _closeForm(); },
                           .codeError = codeError(),
                           .formMessage = formMessage(),
                           .publicDemo = demo},
                          p.formHost);
  fc->addWidget(p.form);
  col->addWidget(p.formHost);

  p.privateHost = new QWidget(this);
  auto* pc = new QVBoxLayout(p.privateHost);
  pc->setContentsMargins(0, 0, 0, 0);
  col->addWidget(p.privateHost);
  // A language or numbers-font change: the same widgets take the new texts;
  // the form, its cards and the private key follow by themselves.
  qkBindTexts(this, [this, demo, offTitle, mfaOffNote, go](const AppLocalizations& t) {
    // The casts in this lambda match the types created in build(); a part that is changed to
    // another widget type has to be changed here as well.
    Parts& q = *_parts;
    setPaneText(offTitle, t.apiKeysAccessOff());
    if (q.offBroker) setPaneText(static_cast<QkTextView*>(q.offBroker), t.apiKeysAccessOffBroker());
    setPaneText(q.offKept, demo ? t.apiKeysKeptDemo() : t.apiKeysKept());
    q.create->setLabel(t.apiKeysCreate());
    setPaneText(static_cast<QkTextView*>(q.cap), t.apiKeysCap());
    q.loading->setAccessibleName(t.apiKeysPlaceholder());
    q.loadFailed->setTexts(t.apiKeysLoadFailed(), t.apiKeysRetry());
    q.refreshFailed->setTexts(t.apiKeysLoadFailed(), t.apiKeysRetry());
    static_cast<QkEmptyState*>(q.empty)->setTexts(t.apiKeysEmpty());
    mfaOffNote->setText(t.apiKeysMfaOff());
    q.mfaCancel->setLabel(t.apiKeysCancel());
    go->setLabel(t.apiKeysGoSecurity());
    // Messages, failure reasons and the form's status are worked out from the current texts, so a
    // full refresh brings them into the new language.
    _refresh();
  });
}

void ApiKeysContent::_refresh() {
  if (!_parts || !_parts->list) return;
  Parts& p = *_parts;
  // Losing API access while the form is open sends the trader back to the list. This has to come
  // before the visibility lines, which read _view.
  if (_accessOff() && _view == View::form) _view = View::list;
  const bool form = _view == View::form;
  p.list->setVisible(_view == View::list);
  p.mfaOff->setVisible(form && _mfaOff());
  p.formHost->setVisible(form && !_mfaOff());
  // Both views have a Cancel: the key names the one shown.
  const QString cancelKey = QStringLiteral("api-key-cancel");
  // The name moves between the two buttons so that a search for it finds one and not both. The
  // form's button has it whenever the two-step note is not showing.
  p.mfaCancel->setObjectName(form && _mfaOff() ? cancelKey : QString());
  p.form->cancelButton()->setObjectName(form && _mfaOff() ? QString() : cancelKey);
  p.form->setStatus(_creating, codeError(), formMessage());
  // Makes or removes the private view before its host is shown, so the host does not appear empty
  // or with the previous key.
  _showPrivate();
  p.privateHost->setVisible(_view == View::privateKey);
  _refreshList();
}

void ApiKeysContent::_showPrivate() {
  Parts& p = *_parts;
  // One view per key made: it goes with the key ("I stored it", a new key).
  const bool wanted = _view == View::privateKey && _newKey;
  // The id is compared through a property set on the view, so a second key made in a row gets a
  // view of its own and does not inherit the "copied" or "saved" notes of the first.
  if (p.privateView && (!wanted || p.privateView->property("qkKeyId").toString() != _newKeyId)) {
    p.privateView->hide();
    // Deletion is put off to the event loop, because the view's own button may have led here;
    // hide() takes it off the screen at once.
    p.privateView->deleteLater();
    p.privateView = nullptr;
  }
  if (wanted && !p.privateView) {
    // The view receives a share of the key, not a copy, so _dropKey() wipes what the view sees
    // too.
    p.privateView = new ApiKeyPrivateView({.key = _newKey,
                                           .keyId = _newKeyId,
                                           .canSaveFile = _options.canSaveFile,
                                           .saver = _options.saveFile,
                                           .stored = [this] { _stored(); }},
                                          p.privateHost);
    p.privateView->setProperty("qkKeyId", _newKeyId);
    p.privateHost->layout()->addWidget(p.privateView);
  }
}

void ApiKeysContent::_refreshList() {
  Parts& p = *_parts;
  const AppLocalizations& l = textsAt(this);
  const bool off = _accessOff();
  p.offBox->setVisible(off);
  // Shown only when access is off and the loaded list has at least one live key; a list of revoked
  // keys alone does not bring it up.
  p.offKept->setVisible(off && _phase == Phase::ready && _unrevoked() > 0);
  p.createRow->setVisible(!off);
  const bool cap = _atCap();
  // Without a handler the button cannot open the form, even where it is still visible at the cap.
  p.create->setOnPressed(off || cap ? std::function<void()>() : [this] { _openForm(); });
  p.cap->setVisible(!off && cap);
  const std::optional<QString> m = listMessage();
  p.message->setVisible(bool(m));
  setPaneText(p.message, m.value_or(QString()));
  // The fallback only fills in a text; with no failure stored, both rows that would show it are
  // hidden below.
  const ApiKeysFailure f = _failure.value_or(ApiKeysFailure::unavailable);
  const QString why = f == ApiKeysFailure::offline    ? l.apiKeysLoadOffline()
                      : f == ApiKeysFailure::noAnswer ? l.apiKeysLoadNoAnswer()
                                                      : l.apiKeysLoadOther();
  p.loadFailed->setMessage(why);
  p.refreshFailed->setMessage(why);
  p.loading->setVisible(_phase == Phase::loading);
  p.loadFailed->setVisible(_phase == Phase::failed);
  // Ready together with a failure means an earlier list is still shown after a failed reload, the
  // case _load() keeps apart from Phase::failed.
  p.refreshFailed->setVisible(_phase == Phase::ready && _failure);
  p.empty->setVisible(_phase == Phase::ready && !_failure && _keys.isEmpty());
  QList<ApiKeyCardItem> items;
  // In the other phases the list of items stays empty, which takes the cards away while _keys
  // keeps its content.
  if (_phase == Phase::ready)
    for (const ApiKeyEntry& k : _keys) items.push_back({k, _revoking.contains(k.keyId)});
  // Keyed by id, so a reload updates the card of the same key in place and the id fixed in its
  // constructor stays right.
  p.cards->setItems(items, [](const ApiKeyCardItem& item) { return item.key.keyId; });
}

}  // namespace qk
