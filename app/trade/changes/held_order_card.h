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

#include "qk_ui/components/qk_keyed_rows.h"
#include "trade/changes/held_orders_store.h"

class QBoxLayout;

namespace qk {

class AppLocalizations;
class Clock;
class QkButton;
class QkTextView;
class Timer;

QString heldOrderWhat(const AppLocalizations& l10n, const HeldOrder& order);
std::optional<QString> heldResultText(const AppLocalizations& l10n, const HeldOrder& order, bool demo);
std::optional<QString> heldNoteText(const AppLocalizations& l10n, const HeldCard& card, bool demo);

struct HeldOrderCardInputs {
  HeldCard card;
  std::function<std::optional<int64_t>()> nowUs;
  std::function<void()> onCancel, onAccept, onDecline, onHide, onShow;
  Clock* clock = nullptr;  // the ticker's; null: the system clock
};

// Built once for its order; a new `HeldCard` and the countdown's ticks
// update its texts and buttons in place, so a press that spans a tick and
// the keyboard focus on a button stay where they were.
class HeldOrderCard : public QWidget {
  Q_OBJECT
 public:
  explicit HeldOrderCard(HeldOrderCardInputs inputs, QWidget* parent = nullptr);
  ~HeldOrderCard() override;
  void setCard(const HeldCard& card);
  void set(const HeldCard& card) { setCard(card); }
  const HeldCard& card() const { return _in.card; }

  int64_t deadlineUs() const;
  std::optional<int64_t> secondsLeft() const;
  bool atZero() const;
  bool ticking() const;
  // The card's texts as shown (tests, accessibility).
  QString statusText() const;
  // Shows the card anew from its inputs and the gateway time.
  void refresh() { _apply(); }
  // The card's height at a width, in the form that width gives it; its
  // size hint is that height at its width (the window's before it has
  // one), so it has its final height from its first frame, in every phase.
  int heightAt(int width) const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  void _syncTicker();
  void _make();
  void _apply();
  void _applyStatus();
  void _applyButtons();
  void _applyWidth();
  void _answer(const std::function<void()>& action);
  std::optional<QString> _status() const;

  HeldOrderCardInputs _in;
  std::unique_ptr<Timer> _ticker;
  QString _statusShown;
  // The hidden card's compact row and the full card, made once.
  QWidget* _chip = nullptr;
  QkTextView* _chipText = nullptr;
  QkTextView* _chipStatus = nullptr;
  QWidget* _full = nullptr;
  QBoxLayout* _fullLayout = nullptr;
  QWidget* _texts = nullptr;
  QWidget* _buttons = nullptr;
  QkTextView* _headline = nullptr;
  QkTextView* _what = nullptr;
  QkTextView* _price = nullptr;
  QkTextView* _fullStatus = nullptr;
  QkButton* _cancel = nullptr;
  QkButton* _accept = nullptr;
  QkButton* _decline = nullptr;
  QkButton* _hide = nullptr;
};

// The cards of the store's list in one column, at most 40 % of the window
// high; beyond that the column scrolls. One card per order id, kept while
// the order is listed.
class HeldOrderCards : public QWidget {
  Q_OBJECT
 public:
  HeldOrderCards(HeldOrdersStore& store, Clock* clock = nullptr, QWidget* parent = nullptr);
  ~HeldOrderCards() override;
  void setCards(const HeldCards& cards);
  HeldOrderCard* cardFor(uint64_t orderId) const;
  QSize sizeHint() const override;
  // The cards' heights at that width, at most 40 % of the window.
  int heightAt(int width) const;

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  HeldOrderCard* _make(const HeldCard& card, QWidget* parent);

  QPointer<HeldOrdersStore> _store;
  Clock* _clock;
  QkKeyedColumn* _column = nullptr;
  std::unique_ptr<QkKeyedRows<HeldCard, HeldOrderCard, uint64_t>> _cards;
};

}  // namespace qk
