/*
 * Builds the Security pane, the dialog that switches two-step verification off, and the helpers
 * that lay a whole page over a navigator or window. The pane makes its widgets once in build();
 * its handlers then start coroutines that change a few state fields and mark the update dirty, and
 * _refresh() writes those fields and the controller's state back to the widgets. The pane's
 * coroutines take a life token before their first wait and touch no member afterwards unless it
 * still holds. Covering pages are recognised by a dynamic property, which is cleared when they
 * close.
 */
#include "settings/security_screen.h"
#include "l10n/localization_scope.h"
#include "l10n/texts_at.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <qcoro/qcorosignal.h>

#include "account/mfa/enroll_screen.h"
#include "account/screens/biometric_gate_scope.h"
#include "account/session_store.h"
#include "core/connection/async_limit.h"
#include "core/connection/connection_scope.h"
#include "core/log.h"
#include "core/platform/local_auth.h"
#include "core/routing/gate_routes.h"
#include "l10n/app_localizations.h"
#include "qk_ui/components/qk_heading.h"
#include "qk_ui/components/app_tip.h"
#include "qk_ui/components/qk_button.h"
#include "qk_ui/components/qk_icon_button.h"
#include "qk_ui/components/qk_routes.h"
#include "qk_ui/components/qk_shadow.h"
#include "qk_ui/components/qk_spinner.h"
#include "qk_ui/components/qk_tag.h"
#include "qk_ui/components/qk_text_input.h"
#include "qk_ui/components/qk_text_view.h"
#include "qk_ui/l10n/live_texts.h"
#include "qk_ui/theme/qk_style_context.h"
#include "settings/settings_controller.h"
#include "settings/settings_scope.h"
#include "settings/view/settings_blocks.h"

namespace qk {

namespace {

constexpr char32_t kCloseGlyph = 0xF59E;  // x

QString disableSentence(const AppLocalizations& l, MfaDisableFailure f) {
  switch (f) {
    case MfaDisableFailure::offline: return l.securityDisableOffline();
    case MfaDisableFailure::noAnswer: return l.securityDisableNoAnswer();
    case MfaDisableFailure::wrongCode: return l.securityDisableWrongCode();
    case MfaDisableFailure::rateLimited: return l.securityDisableRateLimited();
    case MfaDisableFailure::notOn: return l.securityDisableNotOn();
    case MfaDisableFailure::unavailable: return l.securityDisableUnavailable();
  }
  // The switch has no default, so compiler warnings can point out a new enumerator; a value
  // outside the list still gets the general sentence.
  return l.securityDisableUnavailable();
}

// Dynamic property that is true from coverAsPage until the page is closed. The closing and listing
// helpers go by it, so other children of the host are left alone.
constexpr char kCoveringPage[] = "qkCoveringPage";

// Keeps a covering page at its host's size. Over a navigator, the page
// belongs to the route it was opened over: when that route leaves the
// navigator (a log out, a gate), the page closes with it.
class PageFollower : public QObject {
 public:
  // The page is the parent, so the follower is deleted with it, and Qt then drops the event filter
  // and the connection.
  PageFollower(QWidget* host, QWidget* page) : QObject(page), _page(page) {
    host->installEventFilter(this);
    if (auto* navigator = qobject_cast<Navigator*>(host)) {
      _under = navigator->currentPage();
      if (_under) {
        QPointer<Navigator> nav(navigator);
        connect(navigator, &Navigator::routesChanged, this, [this, nav] {
          // _under turns null when the route's page is deleted, so a destroyed route closes the
          // covering page just as a removed one does. While that route stays in the navigator's
          // layout, changes to other routes have no effect here.
          if (nav && _under && nav->layout()->indexOf(_under) >= 0) return;
          closeCoveringPage(_page);
        });
      }
    }
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() == QEvent::Resize) _page->setGeometry(static_cast<QWidget*>(watched)->rect());
    // The host still has to handle its own resize, so the event is passed on.
    return false;
  }

 private:
  QWidget* _page;
  QPointer<QWidget> _under;
};

// The switch-off dialog: a current or recovery code, one request at a time.
class DisableMfaDialog : public QWidget {
 public:
  DisableMfaDialog(std::shared_ptr<MfaSwitchApi> api, QWidget* parent) : QWidget(parent), _api(std::move(api)) {
    setObjectName(QStringLiteral("disable-mfa-dialog"));
    setFixedWidth(420);
    const AppLocalizations& l = textsAt(parent);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(20, 18, 20, 16);
    col->setSpacing(0);
    auto* head = new QHBoxLayout;
    auto* title = paneText(l.securityDisableTitle(), QStringLiteral("disable-title"), 15, QkColorRole::textPrimary,
                           false, 700);
    qkMarkHeading(title);
    head->addWidget(title, 1);
    _close = new QkIconButton(kCloseGlyph, l.securityDisableCancel(), this);
    _close->setObjectName(QStringLiteral("disable-close"));
    _close->setOnPressed([this] { popOwnRoute(this, QVariant(false)); });
    head->addWidget(_close, 0, Qt::AlignTop);
    col->addLayout(head);
    col->addSpacing(8);
    col->addWidget(paneText(l.securityDisableText(), QStringLiteral("disable-text")));
    col->addSpacing(12);
    _field = new QkTextInput({.label = l.securityDisableCode(),
                              .hint = l.securityDisableHint(),
                              .textInputAction = QkInputAction::done,
                              .fieldKey = QStringLiteral("disable-code"),
                              .onSubmitted = [this](const QString&) { submit(); }},
                             this);
    col->addWidget(_field);
    _busyRow = new QWidget(this);
    auto* busy = new QHBoxLayout(_busyRow);
    busy->setContentsMargins(0, 8, 0, 0);
    busy->addWidget(new QkSpinner(14, _busyRow));
    busy->addWidget(paneText(l.securityDisableChecking(), QStringLiteral("disable-checking"), 13,
                             QkColorRole::textSecondary),
                    1);
    col->addWidget(_busyRow);
    col->addSpacing(16);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addStretch(1);
    _cancel = new QkButton(l.securityDisableCancel(), QkButtonVariant::secondary, this);
    _cancel->setObjectName(QStringLiteral("disable-cancel"));
    _confirm = new QkButton(l.securityTurnOff(), QkButtonVariant::primary, this);
    _confirm->setObjectName(QStringLiteral("disable-confirm"));
    _confirm->setOnPressed([this] { submit(); });
    row->addWidget(_cancel);
    row->addWidget(_confirm);
    col->addLayout(row);
    setAccessibleName(l.securityDisableTitle());
    setGraphicsEffect(new QkOverlayShadowEffect(this));
    // Sets the first state: it hides the busy row and gives Cancel its handler, which nothing
    // above does.
    sync();
    // The code is what the dialog is for: typing goes there at once.
    QTimer::singleShot(0, _field->lineEdit(), [edit = _field->lineEdit()] { edit->setFocus(Qt::OtherFocusReason); });
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const QkColorTokens& t = QkStyleContext::qk(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor::fromRgba(t.divider), 1));
    p.setBrush(QColor::fromRgba(t.overlay));
    // Half a pixel inwards keeps the one-pixel outline whole: at a width of 420 it runs from 0.5
    // to 419.5 instead of being cut at the edges.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
  }

 private:
  // Brings the widgets in line with _busy and _failure, so it has to be called after either
  // changes. While a request runs, the field is read-only and the three buttons have empty
  // handlers, so none of them can answer the route under a running request.
  void sync() {
    const AppLocalizations& l = textsAt(this);
    _busyRow->setVisible(_busy);
    _field->lineEdit()->setReadOnly(_busy);
    _field->setMessage(_failure ? disableSentence(l, *_failure) : QString(), QkSeverity::neutral);
    const auto close = [this] { popOwnRoute(this, QVariant(false)); };
    _close->setOnPressed(_busy ? std::function<void()>() : close);
    _cancel->setOnPressed(_busy ? std::function<void()>() : close);
    _confirm->setOnPressed(_busy ? std::function<void()>() : std::function<void()>([this] { submit(); }));
  }

  void submit() {
    const QString code = _field->text().trimmed();
    // The field's submit action comes here without passing the button, so the busy check is needed
    // here as well. A code of spaces alone is trimmed to nothing and sends no request.
    if (code.isEmpty() || _busy) return;
    _busy = true;
    _failure.reset();
    sync();
    run(this, _life.token(), _api, code);
  }

  // Static, with the api and the code taken by value: the coroutine keeps both alive if the dialog
  // is deleted during the wait. self may be used only after the life check.
  static QCoro::Task<void> run(DisableMfaDialog* self, QkLifeToken life, std::shared_ptr<MfaSwitchApi> api,
                               QString code) {
    std::optional<MfaDisableFailure> failure;
    try {
      auto request = api->disable(code);
      co_await std::move(request);
    } catch (const MfaDisableException& e) {
      failure = e.failure();
    } catch (const std::exception& e) {
      // Only the exception's type goes to the log, and the dialog shows the general sentence.
      logLine(QStringLiteral("security: two-step switch-off failed: ") + typeNameOf(typeid(e)));
      failure = MfaDisableFailure::unavailable;
    }
    if (!life) co_return;
    if (!failure) {
      // _busy stays set on success, so a dialog on its way out takes no second submit.
      popOwnRoute(self, QVariant(true));
      co_return;
    }
    self->_busy = false;
    self->_failure = failure;
    self->sync();
  }

  std::shared_ptr<MfaSwitchApi> _api;
  bool _busy = false;
  std::optional<MfaDisableFailure> _failure;
  QkIconButton* _close;
  QkTextInput* _field;
  QWidget* _busyRow;
  QkButton* _cancel;
  QkButton* _confirm;
  // Declared last, so it is destroyed before the other members.
  QkLifetime _life;
};

}  // namespace

void coverAsPage(QWidget* context, QWidget* page) {
  QWidget* host = nullptr;
  for (QWidget* w = context; w && !host; w = w->parentWidget())
    if (qobject_cast<Navigator*>(w)) host = w;
  if (!host) host = context->window();
  // Keep the theme of the opener when the host draws in another one.
  QkThemeHost* source = QkThemeHost::nearest(context);
  // The host becomes the page's owner here. Qt hides a widget when its parent changes, so show()
  // has to come later.
  page->setParent(host);
  // A page on the window lies outside the root's scope: it speaks its
  // opener's language.
  if (host == context->window()) LocalizationScope::openedFrom(page, context);
  // Needed only when the opener and the host find different theme hosts. The page then gets a
  // theme host of its own that follows the opener's changes; the connection ends when either of
  // the two is destroyed.
  if (source && source != QkThemeHost::nearest(host)) {
    QkThemeHost* own = QkThemeHost::install(page, source->theme());
    QObject::connect(source, &QkThemeHost::themeChanged, own, [own, source] { own->setTheme(source->theme()); });
  }
  page->setGeometry(host->rect());
  // Set before the follower is made, because closeCoveringPage ignores a page without this mark.
  page->setProperty(kCoveringPage, true);
  new PageFollower(host, page);
  page->show();
  // Raising also moves the page to the end of the host's child list, which is what gives
  // shownCoveringPages its lowest-first order.
  page->raise();
}

// May be called twice for one page: the first call clears the mark and the second returns at once.
// This happens when popToFirstRoute closes a page and the pops after it wake its PageFollower.
// Deletion waits for the event loop, so a handler inside the page can call this too.
void closeCoveringPage(QWidget* page) {
  if (!page || !page->property(kCoveringPage).toBool()) return;
  page->setProperty(kCoveringPage, false);
  page->hide();
  page->deleteLater();
}

QList<QWidget*> shownCoveringPages(QWidget* context) {
  QList<QWidget*> out;
  if (!context) return out;
  QWidget* host = nullptr;
  for (QWidget* w = context; w && !host; w = w->parentWidget())
    if (qobject_cast<Navigator*>(w)) host = w;
  if (!host) host = context->window();
  // The host is found in the same way as in coverAsPage, so both agree on where pages live.
  // isVisible() is also false while an ancestor is hidden, so pages on a hidden host are left out.
  for (QWidget* child : host->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
    if (child->property(kCoveringPage).toBool() && child->isVisible()) out << child;
  return out;
}

void popToFirstRoute(QWidget* context) {
  if (!context) return;
  QWidget* host = nullptr;
  Navigator* navigator = nullptr;
  for (QWidget* w = context; w && !host; w = w->parentWidget())
    if ((navigator = qobject_cast<Navigator*>(w))) host = w;
  if (!host) host = context->window();
  // Copy first: closing a page changes the host's children.
  QList<QPointer<QWidget>> pages;
  for (QWidget* child : host->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
    if (child->property(kCoveringPage).toBool()) pages << child;
  // An entry turns null if its page is destroyed on the way, and closeCoveringPage accepts null.
  for (const QPointer<QWidget>& page : pages) closeCoveringPage(page);
  // From a depth of 3, two pops leave the first route. Without a navigator, only the covering
  // pages of the window are closed.
  if (navigator)
    while (navigator->depth() > 1) navigator->pop();
}

// Finishes with the value the screen reports through left, or with false if the screen is
// destroyed without reporting, for example when PageFollower closes it. The handlers and the
// coroutine share done and signal, so both last as long as one of them still needs them.
QCoro::Task<bool> openEnrollScreen(QWidget* context) {
  auto* screen = new EnrollScreen(context);
  auto done = std::make_shared<std::optional<bool>>();
  auto signal = std::make_shared<AsyncSignal>();
  QObject::connect(screen, &EnrollScreen::left, screen, [screen, done, signal](bool enrolled) {
    *done = enrolled;
    screen->hide();
    screen->deleteLater();
    signal->fire();
  });
  // This also runs after left, whose handler deletes the screen. The value stored there keeps the
  // answer from being replaced by false and the signal from firing again.
  QObject::connect(screen, &QObject::destroyed, signal.get(), [done, signal] {
    if (!done->has_value()) {
      *done = false;
      signal->fire();
    }
  });
  coverAsPage(context, screen);
  // A signal fired before the wait begins would be missed, so the stored answer is checked first.
  if (!done->has_value()) co_await qCoro(signal.get(), &AsyncSignal::fired);
  co_return done->value_or(false);
}

SecurityContent::SecurityContent(SettingsController* controller, std::function<void()> changePassword, QWidget* parent)
    : QWidget(parent), _given(controller), _changePassword(std::move(changePassword)), _update(this, [this] { _refresh(); }) {
  setObjectName(QStringLiteral("security-content"));
  // With no controller given, the scope is searched from this widget at this moment. If none is
  // found, no later change of a controller reaches the pane through this connection.
  if (SettingsController* c = _controller()) connect(c, &SettingsController::changed, this, [this] { _update.markDirty(); });
  build();
}

SecurityContent::~SecurityContent() = default;

SettingsController* SecurityContent::_controller() const {
  // The given controller is held in a QPointer and reads as null once it is deleted; the scope
  // lookup then takes over. Both can be absent, so callers check for null.
  if (_given) return _given;
  return SettingsScope::maybeOf(const_cast<SecurityContent*>(this));
}

// Words the note on each call from a stored flag, so the next refresh after a language change
// shows it in the new language.
std::optional<QString> SecurityContent::twoStepMessage() const {
  if (!_twoStepOff) return std::nullopt;
  return textsAt(this).securityTwoStepOffNow();
}

// Only an attempt to switch on that ended without success leaves a refusal here. The unavailable
// result has its own sentence, and other refusals share the failed one.
std::optional<QString> SecurityContent::biometricMessage() const {
  if (!_biometricRefusal) return std::nullopt;
  const AppLocalizations& l = textsAt(this);
  return *_biometricRefusal == BiometricResult::unavailable ? l.securityBiometricUnavailable()
                                                            : l.securityBiometricFailed();
}

MfaKnown SecurityContent::mfaKnown() const {
  const SettingsController* c = _controller();
  // Without a controller the state is unknown, and _refresh() then offers both Set up and Turn
  // off.
  return c ? c->mfaKnown() : MfaKnown::unknown;
}

void SecurityContent::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // Later shows find _started set, so the store, the authenticator and the state already read are
  // kept.
  if (!_started) start();
}

// Finds the services the handlers need. An authenticator from a BiometricGateScope is only
// borrowed, while the fallback is owned through _ownAuth; _auth points at the one in use. Without
// a ConnectionScope, _switch stays null and _turnOff() answers offline.
void SecurityContent::start() {
  _started = true;
  BiometricGateScope* scope = BiometricGateScope::maybeOf(this);
  _store = std::make_shared<SessionStore>(BiometricGateScope::storeFor(this));
  if (scope) {
    _auth = &scope->auth();
  } else {
    _ownAuth = std::make_unique<LocalBiometricAuth>();
    _auth = _ownAuth.get();
  }
  if (ConnectionScope* c = ConnectionScope::maybeOf(this)) {
    _switch = std::make_shared<ConnectionMfaSwitchApi>(c->connection());
  }
  _readBiometric();
}

// Until this finishes, _biometricOn is empty and the switch has no handler. A failed read counts
// as off, so the switch becomes usable either way.
QCoro::Task<void> SecurityContent::_readBiometric() {
  const QkLifeToken life = _life.token();
  // The local copy keeps the store alive during the wait, even if the pane is deleted.
  std::shared_ptr<SessionStore> store = _store;
  bool on = false;
  try {
    auto read = store->biometricUnlockEnabled();
    on = co_await std::move(read);
  } catch (const std::exception&) {
    on = false;
  }
  if (!life) co_return;
  _biometricOn = on;
  _update.markDirty();
}

// Switching on asks the authenticator first; a refusal leaves the store untouched and keeps its
// reason for biometricMessage(). Switching off goes straight to the write.
QCoro::Task<void> SecurityContent::_setBiometric(bool on) {
  if (_busy) co_return;
  const QkLifeToken life = _life.token();
  std::shared_ptr<SessionStore> store = _store;
  const AppLocalizations& l = textsAt(this);
  // Set before the first wait, so a second call returns at the top. The refresh also takes the
  // handler off the switch until the change is done.
  _busy = true;
  _biometricRefusal.reset();
  _update.markDirty();
  try {
    if (on) {
      auto asking = _auth->authenticate(l.securityBiometricReason());
      const BiometricResult answer = co_await std::move(asking);
      if (!life) co_return;
      if (answer != BiometricResult::success) {
        _busy = false;
        _biometricRefusal = answer;
        _update.markDirty();
        co_return;
      }
    }
    auto write = store->setBiometricUnlock(on);
    co_await std::move(write);
    // Reads the value back, so the switch shows what the store holds and not what was asked for.
    // Both calls use the local store, so the life check can wait until members are touched.
    auto read = store->biometricUnlockEnabled();
    const bool stored = co_await std::move(read);
    if (!life) co_return;
    _biometricOn = stored;
  } catch (const std::exception& e) {
    logLine(QStringLiteral("security: biometric unlock not changed: ") + typeNameOf(typeid(e)));
    if (!life) co_return;
  }
  // An exception ends up here too, with _biometricOn unchanged. If it was off and the write for on
  // throws, the refresh sets the switch back to off.
  _busy = false;
  _update.markDirty();
}

QCoro::Task<void> SecurityContent::_setUp() {
  const QkLifeToken life = _life.token();
  // Takes away the note of an earlier switch-off, which would be out of date beside a new
  // enrolment.
  _twoStepOff = false;
  _update.markDirty();
  auto opening = openEnrollScreen(this);
  const bool enrolled = co_await std::move(opening);
  if (!life || !enrolled) co_return;
  // Looked up again after the wait, since the controller may have gone in the meantime. An
  // enrolment left unfinished never gets here, so the known state stays as it was.
  if (SettingsController* c = _controller()) c->markMfa(MfaKnown::on);
}

QCoro::Task<void> SecurityContent::_turnOff() {
  const QkLifeToken life = _life.token();
  std::shared_ptr<MfaSwitchApi> api = _switch;
  if (!api) {
    // No session here: the dialog answers offline.
    struct Offline : MfaSwitchApi {
      // The co_return makes this body a coroutine, so the exception is kept in the task and thrown
      // where the dialog awaits it. The dialog then shows the offline sentence like any other
      // failure.
      QCoro::Task<void> disable(QString) override { throw MfaDisableException(MfaDisableFailure::offline); co_return; }
    };
    api = std::make_shared<Offline>();
  }
  // The factory holds its own share of the api, and the dialog takes another, so the api does not
  // depend on the pane while a request runs.
  QkRoute* route = showQkDialog(this, [api](QWidget* parent) -> QWidget* { return new DisableMfaDialog(api, parent); });
  auto answer = routeAnsweredTrue(route);
  const bool off = co_await std::move(answer);
  if (!life || !off) co_return;
  if (SettingsController* c = _controller()) c->markMfa(MfaKnown::off);
  // The controller carries the new state; this flag only brings up the note, which stays until the
  // next _setUp().
  _twoStepOff = true;
  _update.markDirty();
}

// The pane's widgets, made once.
struct SecurityContent::Parts {
  QkTag* mfaState = nullptr;
  QWidget* mfaUnknown = nullptr;
  QkButton* setUp = nullptr;
  QkButton* turnOff = nullptr;
  QkTextView* mfaMessage = nullptr;
  SettingsSwitch* biometric = nullptr;
  QkTextView* biometricMessage = nullptr;
};

void SecurityContent::build() {
  const AppLocalizations& l = textsAt(this);
  _parts = std::make_unique<Parts>();
  Parts& p = *_parts;
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);

  // Two-step verification.
  auto* twoStepTitle = new SettingsGroupTitle(l.securityTwoStepGroup(), std::nullopt, 10, this);
  col->addWidget(twoStepTitle);
  auto* card = new SettingsCard(nullptr, QMargins(16, 14, 16, 14), this);
  card->setObjectName(QStringLiteral("security-two-step"));
  auto* head = new QHBoxLayout;
  head->setSpacing(8);
  QkTextView* mfaTitle = paneText(l.securityAuthenticator(), QStringLiteral("mfa-title"), 15);
  head->addWidget(mfaTitle);
  // Starts as Off only to have a text; _refresh() sets the real state and hides the tag while that
  // is unknown.
  p.mfaState = new QkTag({.text = l.securityOff()});
  p.mfaState->setObjectName(QStringLiteral("mfa-state"));
  head->addWidget(p.mfaState);
  head->addStretch(1);
  card->body()->addLayout(head);
  card->body()->addSpacing(4);
  auto* line = new TextWithTip(l.securityAsksCode(), l.securityAuthenticator(), l.securityAsksCodeTip(), card);
  line->setTextKey(QStringLiteral("mfa-line"));
  card->body()->addWidget(line);
  p.mfaUnknown = paneText(l.securityUnknown(), QStringLiteral("mfa-unknown"), 12.5, QkColorRole::textSecondary);
  p.mfaUnknown->setContentsMargins(0, 8, 0, 0);
  card->body()->addWidget(p.mfaUnknown);
  card->body()->addSpacing(12);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  p.setUp = new QkButton(l.securitySetUp(), QkButtonVariant::primary, card);
  p.setUp->setObjectName(QStringLiteral("mfa-set-up"));
  p.setUp->setOnPressed([this] { _setUp(); });
  buttons->addWidget(p.setUp);
  p.turnOff = new QkButton(l.securityTurnOff(), QkButtonVariant::secondary, card);
  p.turnOff->setObjectName(QStringLiteral("mfa-turn-off"));
  p.turnOff->setOnPressed([this] { _turnOff(); });
  buttons->addWidget(p.turnOff);
  buttons->addStretch(1);
  card->body()->addLayout(buttons);
  // Made live while still empty, because setPaneText announces only views that carry the mark from
  // paneText.
  p.mfaMessage = paneText(QString(), QStringLiteral("mfa-message"), 13, QkColorRole::textPrimary, true);
  p.mfaMessage->setContentsMargins(0, 10, 0, 0);
  card->body()->addWidget(p.mfaMessage);
  col->addWidget(card);
  col->addSpacing(24);

  // Biometric unlock.
  auto* bioTitle = new SettingsGroupTitle(l.securityBiometricGroup(), std::nullopt, 10, this);
  col->addWidget(bioTitle);
  auto* bio = new SettingsCard(nullptr, QMargins(16, 14, 16, 14), this);
  bio->setObjectName(QStringLiteral("security-biometric"));
  auto* bioRow = new QHBoxLayout;
  auto* labels = new QVBoxLayout;
  labels->setSpacing(2);
  QkTextView* bioName = paneText(l.securityBiometric(), QStringLiteral("biometric-title"), 15);
  labels->addWidget(bioName, 0, Qt::AlignLeft);
  auto* bioLine = new TextWithTip(l.securityBiometricLine(), l.securityBiometric(), l.securityBiometricTip(), bio);
  bioLine->setTextKey(QStringLiteral("biometric-line"));
  labels->addWidget(bioLine, 0, Qt::AlignLeft);
  bioRow->addLayout(labels, 1);
  // Starts without a handler; _refresh() adds one once the stored setting has been read.
  p.biometric = new SettingsSwitch(false, {}, l.securityBiometric(), bio);
  p.biometric->setObjectName(QStringLiteral("biometric-switch"));
  bioRow->addWidget(p.biometric, 0, Qt::AlignRight | Qt::AlignVCenter);
  bio->body()->addLayout(bioRow);
  p.biometricMessage = paneText(QString(), QStringLiteral("biometric-message"), 13, QkColorRole::textPrimary, true);
  p.biometricMessage->setContentsMargins(0, 10, 0, 0);
  bio->body()->addWidget(p.biometricMessage);
  col->addWidget(bio);

  // Password.
  SettingsGroupTitle* passwordTitle = nullptr;
  SettingsRow* passwordRow = nullptr;
  // Without the action the whole group is left out, and the title and row stay null, which the
  // binding below checks for.
  if (_changePassword) {
    col->addSpacing(24);
    passwordTitle = new SettingsGroupTitle(l.securityPasswordGroup(), std::nullopt, 10, this);
    col->addWidget(passwordTitle);
    passwordRow = new SettingsRow({.label = l.securityChangePassword(), .action = _changePassword}, this);
    passwordRow->setObjectName(QStringLiteral("change-password-row"));
    if (passwordRow->tappable()) passwordRow->tappable()->setObjectName(QStringLiteral("change-password"));
    col->addWidget(new SettingsListGroup({passwordRow}, this));
  }
  // A language or numbers-font change: the same widgets take the new texts.
  qkBindTexts(this, [=, this](const AppLocalizations& t) {
    Parts& q = *_parts;
    auto retitle = [](SettingsGroupTitle* g, const QString& text) {
      g->title()->setText(text);
      g->title()->setAccessibleName(text);
    };
    retitle(twoStepTitle, t.securityTwoStepGroup());
    setPaneText(mfaTitle, t.securityAuthenticator());
    line->textView()->setText(t.securityAsksCode());
    line->tip()->setTexts(t.securityAuthenticator(), t.securityAsksCodeTip());
    setPaneText(static_cast<QkTextView*>(q.mfaUnknown), t.securityUnknown());
    q.setUp->setLabel(t.securitySetUp());
    q.turnOff->setLabel(t.securityTurnOff());
    retitle(bioTitle, t.securityBiometricGroup());
    setPaneText(bioName, t.securityBiometric());
    bioLine->textView()->setText(t.securityBiometricLine());
    bioLine->tip()->setTexts(t.securityBiometric(), t.securityBiometricTip());
    q.biometric->setAccessibleName(t.securityBiometric());
    if (passwordTitle) retitle(passwordTitle, t.securityPasswordGroup());
    if (passwordRow) passwordRow->setTexts({.label = t.securityChangePassword()});
    // The tag and the notes depend on state as well as language, so they get their words there.
    _refresh();
  });
}

void SecurityContent::_refresh() {
  if (!_parts) return;
  Parts& p = *_parts;
  const AppLocalizations& l = textsAt(this);
  const MfaKnown known = mfaKnown();
  p.mfaState->setVisible(known != MfaKnown::unknown);
  p.mfaState->setSpec({.text = known == MfaKnown::on ? l.securityOn() : l.securityOff(),
                       .tone = known == MfaKnown::on ? QkTagTone::accent : QkTagTone::neutral});
  p.mfaUnknown->setVisible(known == MfaKnown::unknown);
  // Each button hides only when its action is known to be pointless: on leaves Turn off, off
  // leaves Set up, and unknown shows both.
  p.setUp->setVisible(known != MfaKnown::on);
  p.turnOff->setVisible(known != MfaKnown::off);
  const std::optional<QString> twoStep = twoStepMessage();
  p.mfaMessage->setVisible(bool(twoStep));
  // Without a note the text is emptied, so the same words shown later count as a change and are
  // announced again.
  setPaneText(p.mfaMessage, twoStep.value_or(QString()));
  p.biometric->setValue(_biometricOn.value_or(false));
  // A tap is taken only when the stored value is known and no change is under way; otherwise the
  // switch gets an empty handler.
  const bool usable = _biometricOn.has_value() && !_busy;
  p.biometric->setOnChanged(usable ? std::function<void(bool)>([this](bool v) { _setBiometric(v); })
                                   : std::function<void(bool)>());
  const std::optional<QString> bio = biometricMessage();
  p.biometricMessage->setVisible(bool(bio));
  setPaneText(p.biometricMessage, bio.value_or(QString()));
}

SecurityScreen::SecurityScreen(SettingsController* controller, std::function<void()> changePassword, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("security-screen"));
  _content = new SecurityContent(controller, std::move(changePassword), this);
  // The frame's callback only emits closed(); hiding and deleting the page is left to whoever
  // opened it, as open() does below.
  _frame = new SettingsSubScreen(textsAt(this).securityTitle(), _content, [this] { emit closed(); }, this);
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->addWidget(_frame);
  qkBindTexts(this, [this](const AppLocalizations& l) {
    // The frame owns its title view, so it is found by object name and skipped if there is none.
    if (auto* title = _frame->findChild<QkTextView*>(QStringLiteral("settings-sub-screen-title")))
      title->setText(l.securityTitle());
    _frame->backControl()->setSemanticLabel(l.settingsBack());
  });
}

QCoro::Task<void> SecurityScreen::open(QWidget* context, SettingsController* controller) {
  auto* screen = new SecurityScreen(controller, {}, context);
  screen->hide();
  auto signal = std::make_shared<AsyncSignal>();
  auto done = std::make_shared<bool>(false);
  // Hidden at once but deleted later, so the screen outlives the handling of its own signal.
  QObject::connect(screen, &SecurityScreen::closed, screen, [screen] {
    screen->hide();
    screen->deleteLater();
  });
  // Waits for destruction and not for closed(), so the coroutine also finishes when the page goes
  // in another way, such as popToFirstRoute.
  QObject::connect(screen, &QObject::destroyed, signal.get(), [signal, done] {
    *done = true;
    signal->fire();
  });
  coverAsPage(context, screen);
  // Skips the wait if the page has already been destroyed, as its signal would not come again.
  if (!*done) co_await qCoro(signal.get(), &AsyncSignal::fired);
}

}  // namespace qk
