// qk-soak-terminal: the whole terminal, offscreen, signed in to the gateway
// of its build (the soak's network namespace carries that address over the
// impaired link), placing a one-click market order every few seconds the
// way the one-click press does, for as long as it is told. It keeps its
// support folder (and so its outbox file) in the folder given, and writes
// there, one line each:
//   states.tsv   time_ms  session-state  prices-delayed   (each change)
//   drops.tsv    time_ms  reason                          (each connection loss)
//   orders.tsv   key  placed_ms  settled_ms  state  resent (at the end, from the outbox)
// Then, given the gateway's ledger, it checks every order against it and
// prints the figures.
//
//   qk-soak-terminal --out DIR --seconds N [--every MS] [--ledger FILE] [--links FILE]
//
// --links FILE: the soak's partitions, lines "down_ms up_ms" in the same
// clock (milliseconds since the Unix epoch), to judge what the terminal
// showed at each change.
#include <QApplication>
#include <QCommandLineParser>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QTextStream>
#include <QTimer>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

#include "core/connection/connection.h"
#include "core/log.h"
#include "core/platform/app_folders.h"
#include "core/platform/memory_secure_storage.h"
#include "core/public_demo/public_demo.h"
#include "core/routing/gate_routes.h"
#include "core/startup/qk_app.h"
#include "core/startup/start_app.h"
#include "trade/order_outbox.h"
#include "trade/positions_store.h"
#include "trade/shared_outbox.h"
#include "trade/ticket/quick_orders.h"

namespace {

using namespace qk;

int64_t nowMs() { return QDateTime::currentMSecsSinceEpoch(); }

QString stateName(const SessionState& s) {
  using K = SessionState::Kind;
  if (s.is(K::connected)) return QStringLiteral("connected");
  if (s.is(K::connecting)) return QStringLiteral("connecting");
  if (s.is(K::reconnecting)) return QStringLiteral("reconnecting");
  return QStringLiteral("other");
}

bool isFinal(OutboxState s) { return !isOpen(s); }

struct Link {
  int64_t downMs = 0, upMs = 0;
};

// Lines appended to a file as they come.
class Lines {
 public:
  explicit Lines(const QString& path) : _file(path) { _file.open(QIODevice::WriteOnly | QIODevice::Truncate); }
  void add(const QString& line) {
    _file.write((line + u'\n').toUtf8());
    _file.flush();
  }

 private:
  QFile _file;
};

struct Order {
  int64_t placedMs = 0;
  int64_t settledMs = 0;
  QString state;
  bool resent = false;
};

QString settledName(OutboxState s) {
  switch (s) {
    case OutboxState::confirmed: return QStringLiteral("confirmed");
    case OutboxState::rejected: return QStringLiteral("rejected");
    default: return isOpen(s) ? QStringLiteral("open") : QStringLiteral("final");
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QCommandLineParser parser;
  parser.addHelpOption();
  const QCommandLineOption outOpt(QStringLiteral("out"), QStringLiteral("Folder for the support files and records."),
                                  QStringLiteral("dir"));
  const QCommandLineOption secondsOpt(QStringLiteral("seconds"), QStringLiteral("How long to place orders."),
                                      QStringLiteral("n"), QStringLiteral("600"));
  const QCommandLineOption everyOpt(QStringLiteral("every"), QStringLiteral("Milliseconds between orders."),
                                    QStringLiteral("ms"), QStringLiteral("3000"));
  const QCommandLineOption ledgerOpt(QStringLiteral("ledger"), QStringLiteral("The gateway's ledger."),
                                     QStringLiteral("file"));
  const QCommandLineOption linksOpt(QStringLiteral("links"), QStringLiteral("The soak's partitions."),
                                    QStringLiteral("file"));
  parser.addOptions({outOpt, secondsOpt, everyOpt, ledgerOpt, linksOpt});
  parser.process(app);
  if (!parser.isSet(outOpt)) {
    std::fputs("qk-soak-terminal: --out DIR is needed\n", stderr);
    return 2;
  }
  const QDir out(parser.value(outOpt));
  QDir().mkpath(out.filePath(QStringLiteral("support")));
  const int seconds = parser.value(secondsOpt).toInt();
  const int every = std::max(200, parser.value(everyOpt).toInt());

  // Connection losses, as the connection logs them.
  Lines drops(out.filePath(QStringLiteral("drops.tsv")));
  LogCapture capture(false);

  QFile marker(QDir(out.filePath(QStringLiteral("support"))).filePath(FileDemoNoticeStore::kFileName));
  if (marker.open(QIODevice::WriteOnly)) marker.write("1");
  marker.close();
  MemorySecureStorage storage;
  StartupEnv env;
  env.secureStorage = &storage;
  env.config = AppConfig::fromBuild();
  env.supportDirectory = out.filePath(QStringLiteral("support"));
  auto* starter = new AppStarter(env);
  starter->resize(1280, 800);
  starter->show();
  starter->start();
  auto root = [&] { return qobject_cast<QkApp*>(starter->root()); };
  QElapsedTimer wait;
  wait.start();
  while (!(root() && root()->navigator()->routeNames() == QStringList{gate_paths::login}) && wait.elapsed() < 60'000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  if (!root()) {
    std::fputs("qk-soak-terminal: the terminal did not start\n", stderr);
    return 1;
  }
  Connection& connection = root()->connection();
  connection.submitLogin(QStringLiteral("demo"), QStringLiteral("demo1234"));
  while (!connection.currentState().is(SessionState::Kind::connected) && wait.elapsed() < 120'000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  if (!connection.currentState().is(SessionState::Kind::connected)) {
    std::fputs("qk-soak-terminal: could not sign in\n", stderr);
    return 1;
  }

  // What the terminal shows about its link, at each change.
  Lines states(out.filePath(QStringLiteral("states.tsv")));
  struct Shown {
    QString state;
    bool delayed = false;
    bool operator==(const Shown&) const = default;
  };
  std::vector<std::pair<int64_t, Shown>> shown;
  auto note = [&] {
    const Shown now{stateName(connection.currentState()), connection.pricesDelayed().value()};
    if (!shown.empty() && shown.back().second == now) return;
    shown.emplace_back(nowMs(), now);
    states.add(QStringLiteral("%1\t%2\t%3").arg(nowMs()).arg(now.state).arg(now.delayed ? 1 : 0));
  };
  note();
  QObject::connect(&connection.state(), &ObservableBase::changed, &app, note);
  QObject::connect(&connection.pricesDelayed(), &ObservableBase::changed, &app, note);
  int seenLines = 0;
  std::vector<std::pair<int64_t, QString>> lost;
  QTimer logs;
  QObject::connect(&logs, &QTimer::timeout, &app, [&] {
    const QStringList lines = capture.lines();
    for (; seenLines < lines.size(); ++seenLines) {
      const QString& l = lines[seenLines];
      if (!l.startsWith(QStringLiteral("connection:")) || !l.contains(QStringLiteral("lost"))) continue;
      lost.emplace_back(nowMs(), l);
      drops.add(QStringLiteral("%1\t%2").arg(nowMs()).arg(l));
    }
  });
  logs.start(200);

  // Orders: one every `every` ms, alternating sides, on the demo's first symbol.
  std::map<QString, Order> orders;
  int placed = 0, refused = 0;
  QTimer place;
  const int64_t startMs = nowMs();
  QObject::connect(&place, &QTimer::timeout, &app, [&] {
    OrderOutbox* outbox = root()->sharedOutbox().outbox();
    if (!outbox) {
      ++refused;
      return;
    }
    const QString symbol = QStringLiteral("EURUSD");
    const auto quote = root()->positions().quoteOf(symbol);
    const v0::Side side = placed % 2 ? v0::SIDE_SELL : v0::SIDE_BUY;
    const int64_t price = quote ? (side == v0::SIDE_BUY ? quote->second : quote->first) : 0;
    ++placed;
    [](std::map<QString, Order>* orders, OrderOutbox* outbox, int64_t price, v0::Side side, QString symbol)
        -> QCoro::Task<void> {
      try {
        auto sending = sendQuickOrder(*outbox, price, side, symbol, 1'000);
        const OutboxEntry e = co_await std::move(sending);
        (*orders)[e.key].placedMs = e.createdUs / 1000;
      } catch (...) {
        logLine(QStringLiteral("soak: an order was not stored: ") + describeError(std::current_exception()));
      }
    }(&orders, outbox, price, side, symbol);
  });
  // Settling: the first final state of each entry.
  QTimer follow;
  QObject::connect(&follow, &QTimer::timeout, &app, [&] {
    OrderOutbox* outbox = root()->sharedOutbox().outbox();
    if (!outbox) return;
    for (const OutboxEntry& e : *outbox->entries().value()) {
      if (!e.isNewOrder()) continue;
      Order& o = orders[e.key];
      if (!o.placedMs) o.placedMs = e.createdUs / 1000;
      o.resent = o.resent || e.resent;
      if (!o.settledMs && isFinal(e.state)) {
        o.settledMs = nowMs();
        o.state = settledName(e.state);
      }
    }
  });
  follow.start(100);
  place.start(every);
  while (nowMs() - startMs < int64_t(seconds) * 1000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  place.stop();
  // Time for the last ones to settle.
  const int64_t endMs = nowMs();
  auto open = [&] {
    for (const auto& [key, o] : orders)
      if (!o.settledMs) return true;
    return false;
  };
  while (open() && nowMs() - endMs < 60'000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  logs.stop();
  follow.stop();

  Lines ordersOut(out.filePath(QStringLiteral("orders.tsv")));
  for (const auto& [key, o] : orders)
    ordersOut.add(QStringLiteral("%1\t%2\t%3\t%4\t%5").arg(key).arg(o.placedMs).arg(o.settledMs).arg(o.state).arg(o.resent));

  // The gateway's ledger: the last line of each key holds its counts.
  QHash<QString, std::pair<int, int>> ledger;  // key → arrivals, executions
  if (parser.isSet(ledgerOpt)) {
    QFile f(parser.value(ledgerOpt));
    if (f.open(QIODevice::ReadOnly)) {
      for (const QByteArray& line : f.readAll().split('\n')) {
        const QList<QByteArray> parts = line.split('\t');
        if (parts.size() < 3) continue;
        ledger[QString::fromUtf8(parts[0])] = {parts[1].toInt(), parts[2].toInt()};
      }
    }
  }
  std::vector<Link> links;
  if (parser.isSet(linksOpt)) {
    QFile f(parser.value(linksOpt));
    if (f.open(QIODevice::ReadOnly)) {
      for (const QByteArray& line : f.readAll().split('\n')) {
        const QList<QByteArray> parts = line.simplified().split(' ');
        if (parts.size() >= 2) links.push_back({parts[0].toLongLong(), parts[1].toLongLong()});
      }
    }
  }
  auto downAt = [&](int64_t t, int64_t graceMs) {
    for (const Link& l : links)
      if (t >= l.downMs && t <= l.upMs + graceMs) return true;
    return false;
  };

  int once = 0, never = 0, twice = 0, resent = 0, unsettled = 0, confirmed = 0, rejected = 0;
  int64_t longest = 0;
  QString longestKey;
  for (const auto& [key, o] : orders) {
    const auto counts = ledger.value(key, {0, 0});
    if (counts.second == 1) ++once;
    else if (counts.second == 0) ++never;
    else ++twice;
    if (o.resent || counts.first > 1) ++resent;
    if (!o.settledMs) {
      ++unsettled;
      continue;
    }
    if (o.state == QLatin1String("confirmed")) ++confirmed;
    if (o.state == QLatin1String("rejected")) ++rejected;
    if (o.settledMs - o.placedMs > longest) {
      longest = o.settledMs - o.placedMs;
      longestKey = key;
    }
  }
  // A confirmed order must have been executed once; a never-executed one
  // must not show as confirmed.
  int confirmedNotExecuted = 0;
  for (const auto& [key, o] : orders)
    if (o.state == QLatin1String("confirmed") && ledger.value(key).second != 1) ++confirmedNotExecuted;

  int falseDrops = 0;
  for (const auto& [t, line] : lost)
    if (line.contains(QStringLiteral("no server message")) && !downAt(t, 0)) ++falseDrops;
  // What it showed at each change against the link: connected while the
  // link is down (beyond the 15 s it may take to notice), or not connected
  // while the link has been up for more than 15 s, is untrue.
  int changes = 0, untrue = 0;
  QStringList untrueAt;
  for (size_t i = 0; i < shown.size(); ++i) {
    const auto& [t, s] = shown[i];
    ++changes;
    const bool up = s.state == QLatin1String("connected");
    bool truthful = true;
    if (up && downAt(t, 0)) {
      // Connected inside a partition: true only within the first 15 s.
      for (const Link& l : links)
        if (t >= l.downMs && t <= l.upMs && t - l.downMs > 15'000) truthful = false;
    }
    if (!up && !links.empty() && !downAt(t, 15'000)) truthful = false;
    if (!up && links.empty()) truthful = false;
    if (!truthful) {
      ++untrue;
      untrueAt << QStringLiteral("%1 s %2").arg(double(t - startMs) / 1000.0, 0, 'f', 1).arg(s.state);
    }
  }

  std::printf("soak: %d s, an order every %d ms\n", seconds, every);
  std::printf("orders placed            %d (%d presses found no outbox)\n", placed, refused);
  std::printf("stored in the outbox     %zu\n", orders.size());
  // The ledger counts what the gateway's order desk carried out (a fill or a
  // refusal); orders the dealing desk held are answered there and counted
  // as never.
  std::printf("carried out once         %d; never (held by the dealer, or not arrived) %d; more than once %d\n", once,
              never, twice);
  std::printf("settled                  %d confirmed, %d rejected, %d not settled\n", confirmed, rejected, unsettled);
  std::printf("confirmed, not executed  %d\n", confirmedNotExecuted);
  std::printf("resent                   %d\n", resent);
  std::printf("longest time to settle   %.1f s (%s)\n", double(longest) / 1000.0, qPrintable(longestKey));
  std::printf("connection losses        %zu; false silence drops %d\n", lost.size(), falseDrops);
  std::printf("shown link changes       %d; untrue %d %s\n", changes, untrue, qPrintable(untrueAt.join(u", ")));
  std::fflush(stdout);
  delete starter;
  QElapsedTimer settle;
  settle.start();
  while (settle.elapsed() < 500) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  return (twice == 0 && unsettled == 0 && confirmedNotExecuted == 0) ? 0 : 3;
}
