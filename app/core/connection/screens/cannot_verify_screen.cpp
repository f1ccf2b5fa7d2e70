/*
 * Runs the certificate failure screen from one phase value, which decides both the status line and
 * whether the retry button acts. A press calls retry(), which attaches to the scope's Connection
 * on first use; later state changes return through onState() to setPhase() and sync(). Before the
 * first retry nothing listens to the connection, so the phase stays as the constructor set it. The
 * button gets its press handler in sync(), not where build() creates it.
 */
#include "core/connection/screens/cannot_verify_screen.h"
#include "l10n/texts_at.h"

#include <QVBoxLayout>

#include "brand/brand_pack.h"
#include "core/connection/connection.h"
#include "core/connection/connection_scope.h"
#include "l10n/app_localizations.h"
#include "qk_ui/components/qk_button.h"
#include "qk_ui/components/qk_text_view.h"

namespace qk {

CannotVerifyScreen::CannotVerifyScreen(std::optional<CannotVerifyPhase> initialPhase, const BrandPack* brand,
                                       QWidget* parent)
    : GateScreen(parent), _brand(brand), _phase(initialPhase.value_or(CannotVerifyPhase::shown)) {
  setObjectName(QStringLiteral("cannot-verify-screen"));
}

// Disconnects before the base destructors run, so a state change during teardown cannot call
// onState() on a half-destroyed screen. If retry() never ran, the handle is empty and this does
// nothing.
CannotVerifyScreen::~CannotVerifyScreen() { QObject::disconnect(_listener); }

void CannotVerifyScreen::build(QVBoxLayout* column) {
  const AppLocalizations& l = textsAt(this);
  if (_brand) {
    column->addWidget(new GateBrandHeader(*_brand, this));
    column->addSpacing(32);
  }
  column->addWidget(new GateMark(gate_glyph::alert, QkColorRole::sell, 64, 30, this));
  column->addSpacing(20);
  auto* title = gateText(l.cannotVerifyTitle(), 17, 700, QkColorRole::sell, Qt::AlignHCenter, this);
  title->setObjectName(QStringLiteral("cannot-verify-title"));
  column->addWidget(title);
  column->addSpacing(8);
  auto* body = gateText(l.cannotVerifyBody(), 13, 400, QkColorRole::textSecondary, Qt::AlignHCenter, this);
  body->setObjectName(QStringLiteral("cannot-verify-body"));
  column->addWidget(body);
  column->addSpacing(16);
  _status = new GateStatusLine(13, this);
  _status->setObjectName(QStringLiteral("cannot-verify-status"));
  column->addWidget(_status);
  column->addSpacing(16);
  _retry = new QkButton(l.gateRetry(), QkButtonVariant::primary, this);
  _retry->setObjectName(QStringLiteral("cannot-verify-retry"));
  _retry->setSizes(40, 14, 8);
  _retry->setExpand(true);
  column->addWidget(_retry);
  column->addSpacing(10);
  _exit = new QkButton(l.gateCloseApp(), QkButtonVariant::secondary, this);
  _exit->setObjectName(QStringLiteral("cannot-verify-exit"));
  _exit->setSizes(40, 14, 8);
  _exit->setExpand(true);
  _exit->setOnPressed([this] { emit exitRequested(); });
  column->addWidget(_exit);
  // Stays null when the brand gives no contact. Whether the row exists is settled here once; a
  // language change only rewrites its text.
  GateSelectableText* support = nullptr;
  if (auto contact = gateSupportContact(_brand, l)) {
    column->addSpacing(20);
    support = new GateSelectableText(l.gateNeedHelpContact(*contact), 12, QkColorRole::textSecondary, this);
    support->setObjectName(QStringLiteral("cannot-verify-support"));
    column->addWidget(support);
  }
  qkBindTexts(this, [this, title, body, support](const AppLocalizations& t) {
    title->setText(t.cannotVerifyTitle());
    body->setText(t.cannotVerifyBody());
    _retry->setLabel(t.gateRetry());
    _exit->setLabel(t.gateCloseApp());
    if (support)
      if (auto contact = gateSupportContact(_brand, t)) support->setText(t.gateNeedHelpContact(*contact));
    // Called directly because the phase has not changed, so setPhase() would return early and
    // leave the status text in the old language.
    sync();
  });
}

void CannotVerifyScreen::retry() {
  if (_phase == CannotVerifyPhase::checking) return;
  // A null _connection marks the first retry; later ones reuse the listener, so each state change
  // reaches onState() once.
  if (!_connection) {
    _connection = &ConnectionScope::of(this).connection();
    _listener = connect(&_connection->state(), &ObservableBase::changed, this, [this] { onState(); });
  }
  // Set before the connection is asked, so a state change raised inside retry() is not overwritten
  // by "checking" afterwards.
  setPhase(CannotVerifyPhase::checking);
  _connection->retry();
  // Reads the state even if no signal came. If it is still cannotVerify here, the phase goes from
  // checking to stillFailing and the button can be pressed again.
  onState();
}

void CannotVerifyScreen::onState() {
  if (!_connection) return;
  using K = SessionState::Kind;
  switch (_connection->currentState().kind()) {
    case K::cannotVerify: setPhase(CannotVerifyPhase::stillFailing); break;
    case K::reconnecting: setPhase(CannotVerifyPhase::networkDown); break;
    case K::connecting:
    case K::connected: setPhase(CannotVerifyPhase::checking); break;
    // Other session states leave the phase as it was.
    default: break;
  }
}

void CannotVerifyScreen::setPhase(CannotVerifyPhase phase) {
  if (phase == _phase) return;
  _phase = phase;
  sync();
}

void CannotVerifyScreen::sync() {
  // Before build() there is no status line; setPhase() has already stored the phase, so it can be
  // drawn later.
  if (!_status) return;
  const AppLocalizations& l = textsAt(this);
  using L = GateStatusLine::Leading;
  switch (_phase) {
    case CannotVerifyPhase::shown: _status->set(QString(), L::none); break;
    case CannotVerifyPhase::checking:
      _status->set(l.cannotVerifyChecking(), L::spinner, 0, QkColorRole::textSecondary, QkColorRole::textPrimary);
      break;
    case CannotVerifyPhase::networkDown:
      _status->set(l.cannotVerifyNetworkDown(), L::icon, gate_glyph::wifiOff, QkColorRole::textSecondary,
                   QkColorRole::textPrimary);
      break;
    case CannotVerifyPhase::stillFailing:
      _status->set(l.cannotVerifyStillFailing(), L::icon, gate_glyph::alert, QkColorRole::sell, QkColorRole::sell);
      break;
  }
  _status->setVisible(_phase != CannotVerifyPhase::shown);
  if (_phase == CannotVerifyPhase::checking) _retry->setOnPressed({});
  else _retry->setOnPressed([this] { retry(); });
}

}  // namespace qk
