/*
 * Swaps one child widget in and out as the shared outbox changes state: the trade table with an
 * account line below it, a spinner, or an error text with a retry button. Each change signal runs
 * the build step, which keeps a table already on the current outbox and otherwise replaces the
 * whole child. Before a table is made, a copy of the inputs gets default openers for the modify
 * and close windows, bound to that outbox. The account line follows both the positions view and
 * the connection state.
 */
#include "trade/trade_slot.h"

#include <QVBoxLayout>

#include "l10n/app_localizations.h"
#include "l10n/texts_at.h"
#include "qk_ui/components/qk_button.h"
#include "qk_ui/components/qk_keyed_rows.h"
#include "qk_ui/components/qk_spinner.h"
#include "qk_ui/components/qk_text_view.h"
#include "qk_ui/theme/qk_text.h"
#include "core/connection/connection.h"
#include "trade/changes/account_summary_line.h"
#include "trade/changes/close_position_flow.h"
#include "trade/changes/modify_dialog.h"
#include "trade/shared_outbox.h"

namespace qk {

TradeSlot::TradeSlot(SharedOutbox& shared, ToolboxTradeInputs inputs, QWidget* parent)
    : QWidget(parent), _shared(&shared), _in(std::move(inputs)) {
  // The layout has to be in place before the first build, which casts and fills it. That build is
  // called by hand because an outbox that is already open may send no further change signal.
  setObjectName(QStringLiteral("toolbox-trade-slot"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  connect(&shared, &SharedOutbox::changed, this, [this] { _build(); });
  _build();
}

void TradeSlot::_build() {
  if (!_shared) return;
  OrderOutbox* outbox = _shared->outbox();
  // A change signal that leaves the outbox the same must not rebuild, or the table would lose its
  // selection, open question and running Undo. With no outbox, or a different one, the code below
  // replaces the view.
  if (_trade && outbox && _in.outbox == outbox) return;
  // The view shown so far goes after the event being handled: the Retry
  // that asked for a new opening is running its own release here.
  if (_shown) {
    layout()->removeWidget(_shown);
    qkReleaseRow(_shown);
  }
  // The released widget may still exist at this point, so the guarded pointer would not be null by
  // itself; clearing it keeps trade() from handing out the old table.
  _shown = nullptr;
  _trade = nullptr;
  auto* layout = static_cast<QVBoxLayout*>(this->layout());
  if (outbox) {
    _in.outbox = outbox;
    // The openers go into a copy. Were they written into _in, the next build would find them set,
    // skip them, and leave them pointing at the previous outbox.
    ToolboxTradeInputs in = _in;
    _fillChanges(in);
    _shown = new QWidget(this);
    auto* column = new QVBoxLayout(_shown);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _trade = new ToolboxTrade(in, _shown);
    column->addWidget(_trade, 1);
    if (_in.positions && _in.connection) {
      // The account's figures under the table.
      auto* line = new AccountSummaryLine(accountFiguresOf(*_in.positions->view().value()),
                                          _in.connection->currentState().is(SessionState::Kind::connected), _shown);
      // The line is the context of both connections, so they end with it. The stores can go
      // earlier, hence the guarded pointers, checked on each call.
      QPointer<PositionsStore> positions(_in.positions);
      QPointer<Connection> connection(_in.connection);
      auto follow = [line, positions, connection] {
        if (!positions || !connection) return;
        line->setFigures(accountFiguresOf(*positions->view().value()),
                         connection->currentState().is(SessionState::Kind::connected));
      };
      // Two sources feed one handler, since the line shows figures from the positions and also
      // whether the session is connected; either can change alone.
      connect(&_in.positions->view(), &ObservableBase::changed, line, follow);
      connect(&_in.connection->state(), &ObservableBase::changed, line, follow);
      column->addWidget(line);
    }
    layout->addWidget(_shown);
    return;
  }
  _shown = new QWidget(this);
  auto* column = new QVBoxLayout(_shown);
  column->setAlignment(Qt::AlignCenter);
  // No outbox and no error means the opening is still under way, so the spinner shows; an error
  // brings the text and the button.
  if (!_shared->error()) {
    column->addWidget(new QkSpinner(20, _shown), 0, Qt::AlignCenter);
  } else {
    auto* text = new QkTextView(QString(), QkText::ui(13), QkColorRole::warning, _shown);
    qkBindText(text, [](const AppLocalizations& l) { return l.toolboxOutboxFailed(); });
    text->setAlignment(Qt::AlignHCenter);
    column->addWidget(text);
    column->addSpacing(8);
    auto* retry = new QkButton(QString(), QkButtonVariant::outlined, _shown);
    qkBindTexts(retry, [retry](const AppLocalizations& l) { retry->setLabel(l.toolboxOutboxRetry()); });
    retry->setObjectName(QStringLiteral("outbox-open-retry"));
    QPointer<SharedOutbox> shared = _shared;
    retry->setOnPressed([shared] {
      if (shared) shared->openInBackground();
    });
    column->addWidget(retry, 0, Qt::AlignCenter);
  }
  layout->addWidget(_shown);
}

// Fills just the openers that are empty, and each one only when the objects it needs are present;
// otherwise it stays empty and the table falls back on its own handling.
void TradeSlot::_fillChanges(ToolboxTradeInputs& in) {
  // The modify dialog and the close-mode confirmation window open over this
  // view unless the root hands in its own openers.
  const QkLifeToken life = _life.token();
  // Plain local copies, because `in` refers to a local of the build step that is gone by the time
  // an opener runs.
  Connection* connection = in.connection;
  PositionsStore* positions = in.positions;
  OrderOutbox* outbox = in.outbox;
  if (!in.modifyPosition && connection && positions && outbox) {
    in.modifyPosition = [this, life, connection, positions, outbox](const DisplayPosition& p) {
      // The opener is a copyable function that could be called after this widget has ended; the
      // token is tested before `this` is used as the dialog's parent.
      if (!life) return;
      ModifyDialogInputs m;
      m.target = ModifyTarget::position;
      m.position = *p.position;
      m.positions = &positions->view();
      m.nowPrice = p.closePrice;
      m.profitAt = [positions](const QString& symbol, v0::Side side, int64_t volume, int64_t open, int64_t close) {
        return positions->profitAtE8(symbol, side, volume, open, close);
      };
      m.accountCurrency = closeAccountCurrency(*connection, positions->view());
      m.outbox = outbox;
      m.brief = briefFor(*connection, p.symbol());
      showModifyDialog(this, std::move(m));
    };
  }
  if (!in.modifyOrder && connection && outbox) {
    in.modifyOrder = [this, life, connection, positions, outbox](const DisplayPendingOrder& o) {
      if (!life) return;
      ModifyDialogInputs m;
      m.target = ModifyTarget::pendingOrder;
      m.order = o;
      m.outbox = outbox;
      // An order without a symbol has nothing to look up, so the dialog gets no brief.
      m.brief = o.symbol.isEmpty() ? std::nullopt : briefFor(*connection, o.symbol);
      // Unlike for a position, the positions store is optional here: without it the dialog still
      // opens, but with no profit function and no account currency.
      if (positions) {
        m.profitAt = [positions](const QString& symbol, v0::Side side, int64_t volume, int64_t open, int64_t close) {
          return positions->profitAtE8(symbol, side, volume, open, close);
        };
        m.accountCurrency = closeAccountCurrency(*connection, positions->view());
      }
      showModifyDialog(this, std::move(m));
    };
  }
  if (!in.openCloseWindow && connection && positions && outbox) {
    in.openCloseWindow = [this, life, connection, positions, outbox](const DisplayPosition& p, const QRect& anchor) {
      if (life && p.position) openPositionClose(this, anchor, *connection, positions->view(), *outbox, *p.position);
    };
  }
}

}  // namespace qk
