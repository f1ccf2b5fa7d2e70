#pragma once

// Where a symbol's prices come from (SymbolBrief / SymbolSpec priceOrigin):
// the short label and notes shown beside prices, the demo price note test,
// the live feed of a symbol's origin and liveness, and the label line.

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

#include "core/connection/session_state.h"
#include "core/observable.h"
#include "market/tick_cache.h"
#include "qk/v0/market.pb.h"

namespace qk {

class AppLocalizations;
class QkTextView;

using SymbolListPtr = std::shared_ptr<const std::vector<v0::SymbolBrief>>;

std::optional<QString> priceOriginLabel(const AppLocalizations& l, v0::PriceOrigin origin, bool live);
std::optional<QString> priceCryptoSentence(const AppLocalizations& l, const QString& symbol, v0::PriceOrigin origin);
// The label, then the crypto sentence when there is one; empty without a label.
std::vector<QString> priceOriginNotes(const AppLocalizations& l, const QString& symbol, v0::PriceOrigin origin,
                                      bool live);
// True when at least one symbol is priced from Hyperliquid perpetuals and
// every symbol is either that or simulated; false for an empty list.
bool demoPriceNoteApplies(const std::vector<v0::SymbolBrief>& symbols);

struct PriceSource {
  bool live = false;
  v0::PriceOrigin origin = v0::PRICE_ORIGIN_UNSPECIFIED;
  friend bool operator==(const PriceSource&, const PriceSource&) = default;
};

// A symbol's live price origin: changed() fires when the symbol list, the
// symbol's quote, the session state or the delayed-prices flag changes;
// read() gives the origin and liveness at this moment.
class PriceSourceFeed : public QObject {
  Q_OBJECT
 public:
  PriceSourceFeed(Observable<bool>& pricesDelayed, v0::PriceOrigin fallback, QuoteNotifier& quote,
                  Observable<SessionStatePtr>& sessionState, QString symbol,
                  Observable<SymbolListPtr>& symbols, QObject* parent = nullptr);
  ~PriceSourceFeed() override;

  PriceSource read() const;

 signals:
  void changed();

 private:
  QPointer<Observable<bool>> _delayed;
  QPointer<QuoteNotifier> _quote;
  QPointer<Observable<SessionStatePtr>> _state;
  QPointer<Observable<SymbolListPtr>> _symbols;
  v0::PriceOrigin _fallback;
  QString _symbol;
};

std::unique_ptr<PriceSourceFeed> priceSourceFeed(Observable<bool>& pricesDelayed, v0::PriceOrigin fallback,
                                                 QuoteNotifier& quote, Observable<SessionStatePtr>& sessionState,
                                                 const QString& symbol, Observable<SymbolListPtr>& symbols);

// The origin label in small secondary text; shows nothing and takes no space
// when the origin has no label. With `scaleDown` the text shrinks to fit the
// width (never grows). Follows language changes.
class PriceOriginLine : public QWidget {
  Q_OBJECT
 public:
  struct Inputs {
    v0::PriceOrigin origin = v0::PRICE_ORIGIN_UNSPECIFIED;
    bool live = false;
    QString key;  // object name of the text
    QMargins space;
    bool scaleDown = false;
  };

  explicit PriceOriginLine(Inputs inputs, QWidget* parent = nullptr);
  void setInputs(Inputs inputs);
  // The shown label; empty when none.
  QString text() const;
  QkTextView* textView() const { return _text; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  bool event(QEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  void _refresh();
  void _fit();
  void _followLocale();

  Inputs _in;
  QkTextView* _text = nullptr;
  bool _hasLabel = false;
  QMetaObject::Connection _localeListener;
};

}  // namespace qk
