/*
 * Shows a line about the open volume and pending orders of one symbol, and hides itself when it
 * has nothing to say. The observables only signal that something changed; sync() then reads the
 * figures afresh through the callbacks and sets text and visibility together.
 */
#include "trade/ticket/symbol_now.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "l10n/app_localizations.h"
#include "l10n/texts_at.h"
#include "qk_ui/components/qk_button.h"
#include "qk_ui/components/qk_text_view.h"
#include "qk_ui/components/ticket_parts.h"
#include "qk_ui/l10n/live_texts.h"
#include "qk_ui/theme/qk_text.h"
#include "trade/ticket/order_formats.h"

namespace qk {


SymbolNow::SymbolNow(SymbolNowInputs inputs, QWidget* parent) : QWidget(parent), _in(std::move(inputs)) {
  setObjectName(QStringLiteral("order-ticket-symbol-now"));
  // Comes first because the callbacks bound below use _showTrade and _line.
  build();
  for (ObservableBase* o : {_in.symbols, _in.positions, _in.pending, _in.session})
    if (o) connect(o, &ObservableBase::changed, this, [this] { sync(); });
  qkBindTexts(this, [this](const AppLocalizations& l) {
    _showTrade->setLabel(l.symbolNowShowTrade());
    sync();
  });
}

void SymbolNow::build() {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 4, 16, 0);
  column->setSpacing(6);
  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  _line = new QkTextView(QString(), QkText::ui(12.5), QkColorRole::textSecondary, this);
  _line->setObjectName(QStringLiteral("symbol-now-line"));
  row->addWidget(_line, 1);
  _showTrade = new QkButton(QString(), QkButtonVariant::ghost, this);
  _showTrade->setObjectName(QStringLiteral("symbol-now-show-trade"));
  _showTrade->setSizes(28, 12.5, 6);
  _showTrade->setOnPressed(_in.showTrade);
  row->addWidget(_showTrade, 0, Qt::AlignVCenter);
  column->addLayout(row);
  // An empty note creates no widget, so sync() can use _note itself as the sign that there is a
  // note.
  if (_in.note && !_in.note->isEmpty()) {
    _note = new QkNote(this);
    _note->set({QkNoteRun{*_in.note, {}, {}}});
    column->addWidget(_note);
  }
}

QString SymbolNow::lineText() const { return _line ? _line->plainText() : QString(); }

void SymbolNow::sync() {
  const AppLocalizations& l = textsAt(this);
  // A missing reader counts as zero. The volume is signed, so the test below is for nonzero: -2500
  // (0.25 lot) is shown too.
  const int64_t open = _in.openVolume ? _in.openVolume(_in.symbol) : 0;
  const int pending = _in.pendingCount ? _in.pendingCount(_in.symbol) : 0;
  QStringList parts;
  if (open != 0) parts << l.symbolNowPosition(_in.symbol, formatLots(open));
  if (pending > 0) parts << l.symbolNowPending(pending);
  _line->setText(parts.join(QStringLiteral(" · ")));
  const bool any = !parts.isEmpty();
  _line->setVisible(any);
  _showTrade->setVisible(any && bool(_in.showTrade));
  // With a note but no holdings, the block stays visible with the note alone.
  setVisible(any || _note);
}

}  // namespace qk
