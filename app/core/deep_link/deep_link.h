#pragma once

#include <QPointer>
#include <QString>

#include <functional>
#include <optional>
#include <variant>

namespace qk {

// An in-app link that opens a symbol's chart.
struct ChartLink {
  QString symbol;
  bool operator==(const ChartLink&) const = default;
};

// An in-app link that opens the trading view.
struct TradeLink {
  bool operator==(const TradeLink&) const = default;
};

using DeepLink = std::variant<ChartLink, TradeLink>;

// "ChartLink(EURUSD)" or "TradeLink()".
QString deepLinkText(const DeepLink& link);
size_t qHash(const DeepLink& link, size_t seed = 0);

// Reads "qk://trade" (empty path or "/") and "qk://chart/<symbol>"; a
// non-empty query, any other path or host, or another scheme gives none.
std::optional<DeepLink> parseDeepLink(const QString& text);

// Carries in-app links to the trading shell. While the shell is not ready
// (not attached, or the session not connected) it keeps the latest link and
// delivers it once it is.
class DeepLinkRouter {
 public:
  using SymbolKnown = std::function<bool(const QString&)>;
  using Connected = std::function<bool()>;
  using OpenChart = std::function<void(const QString&)>;
  using ShowTrade = std::function<void()>;

  DeepLinkRouter(SymbolKnown symbolKnown, Connected connected);

  // Parses and opens a link text; false for an unparsable text.
  bool open(const QString& text);
  // Opens the link now when ready (true); otherwise keeps it pending.
  bool openLink(const DeepLink& link);
  bool ready() const;
  // The shell registers its actions; a pending link goes out at once if ready.
  void attach(OpenChart openChart, ShowTrade showTrade);
  // The same, for as long as `owner` lives: once it is gone the router is
  // detached again and keeps new links for the next owner.
  void attach(QObject* owner, OpenChart openChart, ShowTrade showTrade);
  void detach();
  // Opens the pending link when ready; true when one was opened.
  bool deliverPending();
  // Drops the pending link (the session was cleared).
  void clearPending() { _pending.reset(); }
  const std::optional<DeepLink>& pending() const { return _pending; }

 private:
  bool _open(const DeepLink& link);

  SymbolKnown _symbolKnown;
  Connected _connected;
  OpenChart _openChart;
  ShowTrade _showTrade;
  bool _owned = false;
  QPointer<QObject> _owner;
  std::optional<DeepLink> _pending;
};

}  // namespace qk
