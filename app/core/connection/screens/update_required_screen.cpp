/*
 * Offers the required update and shows how starting it went. A press reveals the link, runs the
 * start task as a coroutine and then records failure or success, with sync() turning the two flags
 * into visibility. The button label follows the scope's update action separately through
 * syncLabel(). Because the screen can be destroyed while the task is suspended, the code after the
 * wait depends on the lifetime token.
 */
#include "core/connection/screens/update_required_screen.h"
#include "l10n/texts_at.h"

#include <QVBoxLayout>

#include "core/connection/connection_scope.h"
#include "core/observable.h"
#include "core/update/update_banner.h"
#include "core/update/update_types.h"
#include "l10n/app_localizations.h"
#include "qk_ui/components/qk_button.h"
#include "qk_ui/components/qk_text_view.h"

namespace qk {

UpdateRequiredScreen::UpdateRequiredScreen(bool beforeLogin, StartRequired startRequired, QWidget* parent)
    : GateScreen(parent), _beforeLogin(beforeLogin), _startRequired(std::move(startRequired)) {
  setObjectName(QStringLiteral("update-required-screen"));
  // Replaces the default width of 360, and has to happen before the content is built.
  setColumn(420, 24);
}

// Ends the lifetime first, so a pressUpdate() still waiting finds its token expired and leaves the
// members alone.
UpdateRequiredScreen::~UpdateRequiredScreen() { _life.end(); }

void UpdateRequiredScreen::build(QVBoxLayout* column) {
  const AppLocalizations& l = textsAt(this);
  auto* title = gateText(l.updateRequiredTitle(), 17, 700, QkColorRole::textPrimary, Qt::AlignHCenter, this);
  title->setObjectName(QStringLiteral("update-required-title"));
  column->addWidget(title);
  column->addSpacing(24);
  // Created without a label; syncLabel() fills it in and needs this button to exist.
  _update = new QkButton(QString(), QkButtonVariant::primary, this);
  _update->setObjectName(QStringLiteral("update-required-update"));
  _update->setSizes(40, 14, 8);
  _update->setExpand(true);
  _update->setOnPressed([this] { pressUpdate(); });
  column->addWidget(_update);
  if (auto* scope = ConnectionScope::maybeOf(this); scope && scope->updateAction()) {
    disconnect(_actionListener);
    _actionListener = connect(scope->updateAction(), &ObservableBase::changed, this, [this] { syncLabel(); });
  }
  syncLabel();

  _failure = gateText(l.updateRequiredStartFailed(), 13, 500, QkColorRole::sell, Qt::AlignHCenter, this);
  _failure->setObjectName(QStringLiteral("update-required-failed"));
  column->addSpacing(12);
  column->addWidget(_failure);
  _linkHeading =
      gateText(l.updateRequiredLinkHeading(), 13, 400, QkColorRole::textSecondary, Qt::AlignHCenter, this);
  _linkHeading->setObjectName(QStringLiteral("update-required-link-heading"));
  column->addSpacing(12);
  column->addWidget(_linkHeading);
  _link = new GateSelectableText(QString(), 13, QkColorRole::textPrimary, this);
  _link->setObjectName(QStringLiteral("update-required-link"));
  column->addSpacing(4);
  column->addWidget(_link);
  column->addSpacing(20);
  _exit = new QkButton(_beforeLogin ? l.gateBack() : l.gateLogOut(), QkButtonVariant::secondary, this);
  _exit->setObjectName(QStringLiteral("update-required-exit"));
  _exit->setSizes(40, 14, 8);
  _exit->setExpand(true);
  _exit->setOnPressed([this] { emit exitRequested(); });
  column->addWidget(_exit);
  qkBindTexts(this, [this, title](const AppLocalizations& t) {
    title->setText(t.updateRequiredTitle());
    syncLabel();
    // Both casts hold because these two widgets come from gateText(), which returns a QkTextView.
    static_cast<QkTextView*>(_failure)->setText(t.updateRequiredStartFailed());
    static_cast<QkTextView*>(_linkHeading)->setText(t.updateRequiredLinkHeading());
    _exit->setLabel(_beforeLogin ? t.gateBack() : t.gateLogOut());
    sync();
  });
}

void UpdateRequiredScreen::syncLabel() {
  UpdateAction action = UpdateAction::openWebsite;
  if (auto* scope = ConnectionScope::maybeOf(this)) {
    // The cast gives null for a missing action as well as for one of another type; either way the
    // label falls back to openWebsite.
    if (auto* a = dynamic_cast<const Observable<UpdateAction>*>(scope->updateAction())) action = a->value();
  }
  _update->setLabel(updateActionLabel(textsAt(this), action, true));
}

void UpdateRequiredScreen::sync() {
  _failure->setVisible(_startFailed);
  _linkHeading->setVisible(_linkShown);
  _link->setVisible(_linkShown);
}

QCoro::Task<> UpdateRequiredScreen::pressUpdate() {
  // Taken before the wait, as members may not be read afterwards until the token has been tested.
  const QkLifeToken life = _life.token();
  auto* scope = ConnectionScope::maybeOf(this);
  _link->setText(scope && scope->updateLink() ? *scope->updateLink() : QString());
  // The link appears before the start is attempted, so it can be used while the task runs or after
  // it fails. A failure from an earlier press is cleared in the same step.
  _linkShown = true;
  _startFailed = false;
  sync();
  bool started = true;
  // The copy lives in the coroutine frame, so the callable and whatever it captured survive the
  // wait even if the screen and its member are destroyed.
  StartRequired startRequired = _startRequired;
  if (!startRequired && scope) startRequired = scope->startRequiredUpdate();
  if (startRequired) {
    try {
      auto start = startRequired();
      started = co_await std::move(start);
    } catch (...) {
      // An exception from the call itself or from the awaited task counts as a failed start.
      started = false;
    }
  }
  // From the wait to this line only locals are used; a destroyed screen ends the coroutine here.
  if (!life) co_return;
  _startFailed = !started;
  sync();
}

}  // namespace qk
