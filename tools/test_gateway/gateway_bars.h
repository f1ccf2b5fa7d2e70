#pragma once

// The demo broker's bars: for every listed symbol and each of the nine
// timeframes a history that ends where the symbol's live ticks begin,
// served in pages before toUs (0: the newest), an empty page where the
// history starts, and a BarUpdate to each subscriber of a symbol and
// timeframe on every tick (closed once a bar ends). Test infrastructure only.

#include <QHash>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "qk/v0/envelope.pb.h"

namespace qk::test {

class GatewayPeer;
class TestGateway;

class GatewayBars {
 public:
  static constexpr int kPageSize = 500;
  static constexpr int kHistoryBars = 2000;

  // `lastBid` gives a listed symbol's current bid (none: not listed).
  GatewayBars(TestGateway& gateway, std::vector<v0::SymbolBrief> symbols,
              std::function<std::optional<int64_t>(const QString&)> lastBid);
  ~GatewayBars();

  // A tick of a symbol: the live bars of every timeframe move.
  void onPrice(const QString& symbol, int64_t bid, int64_t tsUs);

  // The bar period that holds `tsUs`, and the start of the one after it.
  static int64_t periodStart(v0::Timeframe tf, int64_t tsUs);
  static int64_t nextPeriod(v0::Timeframe tf, int64_t startUs);
  static int64_t previousPeriod(v0::Timeframe tf, int64_t startUs);

  // Every bar of a key, oldest first (history, then the live bars).
  struct Bar {
    int64_t openUs, open, high, low, close, volume;
  };
  std::vector<Bar> barsOf(const QString& symbol, v0::Timeframe tf);
  std::set<std::pair<QString, int>> subscribedOn(const GatewayPeer& peer) const;

 private:
  struct Series {
    std::vector<Bar> bars;  // oldest first; the last one is forming
  };
  Series& _series(const QString& symbol, v0::Timeframe tf, int64_t bid);
  void _onRequest(GatewayPeer& peer, const v0::ClientMessage& m);
  void _onSubscribe(GatewayPeer& peer, const v0::ClientMessage& m, bool add);
  bool _listed(const QString& symbol) const;

  TestGateway& _gateway;
  std::vector<v0::SymbolBrief> _symbols;
  std::function<std::optional<int64_t>(const QString&)> _lastBid;
  std::map<std::pair<QString, int>, Series> _series_;
  QHash<const GatewayPeer*, std::set<std::pair<QString, int>>> _subscribed;
};

}  // namespace qk::test
