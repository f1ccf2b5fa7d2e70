#include "core/deep_link/deep_link.h"

#include <QHashFunctions>
#include <QRegularExpression>
#include <QUrl>

namespace qk {

namespace {

bool isSymbol(const QString& s) {
  static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9._#-]{1,24}$"));
  return pattern.match(s).hasMatch();
}

}  // namespace

QString deepLinkText(const DeepLink& link) {
  if (const auto* chart = std::get_if<ChartLink>(&link)) {
    return QStringLiteral("ChartLink(") + chart->symbol + QLatin1Char(')');
  }
  return QStringLiteral("TradeLink()");
}

size_t qHash(const DeepLink& link, size_t seed) {
  if (const auto* chart = std::get_if<ChartLink>(&link)) {
    // The 1 here and the 2 below keep the two link types apart in the hash.
    return qHashMulti(seed, 1, chart->symbol);
  }
  return qHashMulti(seed, 2);
}

std::optional<DeepLink> parseDeepLink(const QString& text) {
  const QUrl url(text.trimmed(), QUrl::StrictMode);
  if (!url.isValid() || url.isRelative()) return std::nullopt;
  // QUrl keeps scheme and host in lower case already.
  if (url.scheme() != QLatin1String("qk")) return std::nullopt;
  if (url.hasQuery() && !url.query(QUrl::FullyEncoded).isEmpty()) return std::nullopt;

  // Split the still-encoded path so an encoded "/" stays inside its segment.
  const QString path = url.path(QUrl::FullyEncoded);
  const QString host = url.host();
  if (host == QLatin1String("trade")) {
    if (path.isEmpty() || path == QLatin1String("/")) return TradeLink{};
    return std::nullopt;
  }
  if (host == QLatin1String("chart")) {
    if (!path.startsWith(QLatin1Char('/'))) return std::nullopt;
    const QStringList segments = path.mid(1).split(QLatin1Char('/'));
    if (segments.size() != 1) return std::nullopt;
    // Decoded only after the split: "EUR%2FUSD" is one segment here, becomes "EUR/USD" and then
    // fails isSymbol().
    const QString symbol = QUrl::fromPercentEncoding(segments.front().toUtf8());
    if (!isSymbol(symbol)) return std::nullopt;
    return ChartLink{symbol};
  }
  return std::nullopt;
}

DeepLinkRouter::DeepLinkRouter(SymbolKnown symbolKnown, Connected connected)
    : _symbolKnown(std::move(symbolKnown)), _connected(std::move(connected)) {}

bool DeepLinkRouter::open(const QString& text) {
  const auto link = parseDeepLink(text);
  if (!link) return false;
  return openLink(*link);
}

bool DeepLinkRouter::openLink(const DeepLink& link) {
  if (ready()) return _open(link);
  // Replaces a link that was already waiting.
  _pending = link;
  return false;
}

bool DeepLinkRouter::ready() const {
  // The QPointer turns null when the owner is destroyed. _owned tells that case from an attach
  // without an owner, where null is normal.
  if (_owned && !_owner) return false;
  return _openChart && _showTrade && _connected && _connected();
}

void DeepLinkRouter::attach(OpenChart openChart, ShowTrade showTrade) {
  _owned = false;
  _owner = nullptr;
  _openChart = std::move(openChart);
  _showTrade = std::move(showTrade);
  deliverPending();
}

void DeepLinkRouter::attach(QObject* owner, OpenChart openChart, ShowTrade showTrade) {
  _owned = true;
  _owner = owner;
  _openChart = std::move(openChart);
  _showTrade = std::move(showTrade);
  deliverPending();
}

void DeepLinkRouter::detach() {
  _owned = false;
  _owner = nullptr;
  _openChart = nullptr;
  _showTrade = nullptr;
}

bool DeepLinkRouter::deliverPending() {
  if (!_pending || !ready()) return false;
  const DeepLink link = *_pending;
  // Emptied before opening, so a callback that comes back here cannot open the same link twice. A
  // link with an unknown symbol is therefore not kept for another try.
  _pending.reset();
  return _open(link);
}

bool DeepLinkRouter::_open(const DeepLink& link) {
  if (const auto* chart = std::get_if<ChartLink>(&link)) {
    // A symbol the connection does not list is dropped without a message.
    if (!_symbolKnown || !_symbolKnown(chart->symbol)) return false;
    // Runs a copy, because the callback may call attach() or detach() and so replace the member
    // while it is executing.
    const OpenChart openChart = _openChart;
    openChart(chart->symbol);
    return true;
  }
  const ShowTrade showTrade = _showTrade;
  showTrade();
  return true;
}

}  // namespace qk
