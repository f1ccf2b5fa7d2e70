#pragma once

// One dealer-held order as a card: what it is, what the dealer does with
// it, the requoted price, a countdown on gateway time, the trader's own
// request, the result, and the buttons to cancel, accept, decline or hide.

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "trade/changes/held_orders_store.h"

namespace qk {

class AppLocalizations;
class Clock;
class Timer;
}  // namespace qk
class QScrollArea;
namespace qk {

QString heldOrderWhat(const AppLocalizations& l10n, const HeldOrder& order);
std::optional<QString> heldResultText(const AppLocalizations& l10n, const HeldOrder& order, bool demo);
std::optional<QString> heldNoteText(const AppLocalizations& l10n, const HeldCard& card, bool demo);

struct HeldOrderCardInputs {
  HeldCard card;
  std::function<std::optional<int64_t>()> nowUs;
  std::function<void()> onCancel, onAccept, onDecline, onHide, onShow;
  Clock* clock = nullptr;  // the ticker's; null: the system clock
};

class HeldOrderCard : public QWidget {
  Q_OBJECT
 public:
  explicit HeldOrderCard(HeldOrderCardInputs inputs, QWidget* parent = nullptr);
  ~HeldOrderCard() override;
  void setCard(const HeldCard& card);
  const HeldCard& card() const { return _in.card; }

  int64_t deadlineUs() const;
  std::optional<int64_t> secondsLeft() const;
  bool atZero() const;
  bool ticking() const;
  // The card's texts as shown (tests, accessibility).
  QString statusText() const;
  void rebuild() { _build(); }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void _syncTicker();
  void _build();
  void _answer(const std::function<void()>& action);
  std::optional<QString> _status() const;
  QString _t(const char* en, const char* zh) const;

  HeldOrderCardInputs _in;
  std::unique_ptr<Timer> _ticker;
  QWidget* _content = nullptr;
  QString _statusShown;
};

// The cards of the store's list in one column, at most 40 % of the window
// high; beyond that the column scrolls.
class HeldOrderCards : public QWidget {
  Q_OBJECT
 public:
  HeldOrderCards(HeldOrdersStore& store, Clock* clock = nullptr, QWidget* parent = nullptr);
  void setCards(const HeldCards& cards);
  HeldOrderCard* cardFor(uint64_t orderId) const;
  QSize sizeHint() const override;

 private:
  QPointer<HeldOrdersStore> _store;
  Clock* _clock;
  QWidget* _column = nullptr;
  QScrollArea* _scroll = nullptr;
  std::vector<QPointer<HeldOrderCard>> _cards;
};

}  // namespace qk
