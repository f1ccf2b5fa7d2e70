#pragma once

// The one-click trading panel a chart tile lays over its body: the info bar
// with the Sell/Buy strip and the quick volume, a press by the order-sending
// style, and the areas it covers reported to the tile.

#include <QList>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "core/connection/price_delay.h"
#include "core/connection/session_state.h"
#include "core/observable.h"
#include "market/tick_cache.h"
#include "qk/v0/envelope.pb.h"
#include "qk_ui/components/qk_lifetime.h"
#include "trade/server_messages.h"

class QHBoxLayout;

namespace qk {

class Clock;
class OrderOutbox;
class QkBareLineEdit;
class QuickToast;
class QuickVolumes;
struct ConfirmTapRegions;
class SettingsController;

// What fits into the info bar (the chart's plan): two rows or one, and the
// strip in full or compact form.
struct QuickBarPlan {
  bool twoRows = false;
  bool fullStrip = true;
};

struct QuickPanelInputs {
  v0::SymbolBrief brief;
  ServerMessageStream messages;
  Observable<SessionStatePtr>* session = nullptr;
  Observable<bool>* pricesDelayed = nullptr;
  Observable<PriceDelayPolicy>* policy = nullptr;
  ObservableBase* symbols = nullptr;
  OrderOutbox* outbox = nullptr;
  QuickVolumes* volumes = nullptr;
  SettingsController* settings = nullptr;
  bool macOS = true;
  bool phone = false;
  std::function<void(v0::Side, int64_t)> ticket;
  std::function<void()> orderSettings;  // none: no button
  std::function<void(const QList<QRect>&)> rectangles;
  double legendOffset = 34;
  // The bar legend and info bar the chart draws; none: an empty bar.
  std::function<QWidget*(QWidget* parent)> infoBar;
  std::optional<QuickBarPlan> plan;  // none: one row, full strip
  double contentTop = 46;
  bool strip = true;
  QString key = QStringLiteral("chart-quick-panel");
  // The fresh quote of the symbol (the tick cache's freshQuote).
  std::function<QuotePtr()> freshQuote;
  // Where the quote notifies (the tick cache's notifier for the symbol).
  ObservableBase* quoteChanged = nullptr;
  // The confirmation window, with the panel's tap group and filled action.
  std::function<void(v0::Side, int64_t, QWidget* anchor, std::function<void()> filled)> openQuickConfirm;
  Clock* clock = nullptr;
};

class QuickPanel : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kOneRow = 40;
  static constexpr int kTwoRows = 70;

  explicit QuickPanel(QuickPanelInputs inputs, QWidget* parent = nullptr);

  int barHeight() const;
  // The plan asks for two rows and the strip is on.
  bool twoRows() const;
  int64_t volume() const;
  // The stored quick volume has been read (or its read failed).
  bool volumeKnown() const;
  void setVolumeText(const QString& text);
  // A press on Sell or Buy.
  void press(v0::Side side);
  QList<QRect> covered() const { return _covered; }
  QWidget* sellButton() const { return _sell; }
  QWidget* buyButton() const { return _buy; }
  QWidget* hint() const;
  // The Sell/Buy strip (Sell, volume, Buy, order settings), or none.
  QWidget* strip() const;
  // The scale the strip is drawn at: below 1 when two rows give it too
  // little width, never above 1.
  double stripScale() const;

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  void build();
  void sync();
  void report();
  void checkHint();
  void fitStrip();
  QWidget* underPressListener(QWidget* tile, v0::Side side);

  QuickPanelInputs _in;
  QWidget* _bar = nullptr;
  QHBoxLayout* _stripRow = nullptr;
  QWidget* _strip = nullptr;  // the QuickStrip
  QWidget* _sell = nullptr;
  QWidget* _buy = nullptr;
  QkBareLineEdit* _volume = nullptr;
  QWidget* _settingsButton = nullptr;
  QPointer<QuickToast> _hint;
  QList<QRect> _covered;
  bool _hintAsked = false;
  std::shared_ptr<ConfirmTapRegions> _tapGroup;
  QkLifetime _life;
};

}  // namespace qk
