/*
 * Lets a test compare what a Watchlist shows with what reached the disk, since stored() reads the
 * file through its own connection. Reads and writes are asynchronous: after connect() a test waits
 * with readDone(), and after a change with settle(), before it looks at the result.
 */
#pragma once

// A Watchlist over a real watchlist.sqlite in a temporary support folder,
// with a session-state notifier the test drives.

#include <QDir>
#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>
#include <memory>

#include "core/clock.h"
#include "core/log.h"
#include "market/watchlist.h"
#include "support/app_support_dir.h"
#include "support/await_task.h"

namespace qk::test {

inline const QString kWatchServer = QStringLiteral("wss://127.0.0.1:7443/ws");

// Each description holds the word "description", which the filter test searches for.
inline SymbolBriefsPtr briefs(std::initializer_list<const char*> names) {
  auto list = std::make_shared<SymbolBriefs>();
  for (const char* n : names) {
    v0::SymbolBrief b;
    b.set_name(n);
    b.set_digits(5);
    b.set_description(std::string(n) + " description");
    list->push_back(b);
  }
  return list;
}

inline std::vector<QString> names(const SymbolBriefs& rows) {
  std::vector<QString> out;
  for (const auto& r : rows) out.push_back(QString::fromStdString(r.name()));
  return out;
}

// One stored row, read straight from the file.
struct StoredRow {
  // The lists are kept as raw JSON text, so comparisons also cover the order of the symbols.
  std::string symbols, favourites, hidden;
  int64_t updatedUs = 0;
};

class WatchlistTest : public AppSupportDirTest {
 protected:
  // The file name has to match the one WatchlistDb::openDefault uses, or stored() would look at a
  // different file.
  QString path() const { return QDir(dir.path()).filePath(QStringLiteral("watchlist.sqlite")); }

  // The quoteCache pointer is copied here, so a test that wants a provisional list must set it
  // before calling make().
  std::unique_ptr<Watchlist> make(WatchlistDbOpener opener = &WatchlistDb::openDefault) {
    WatchlistInputs in;
    in.sessionState = &state;
    in.quoteCache = quoteCache;
    in.serverKey = [] { return kWatchServer; };
    in.openDatabase = std::move(opener);
    in.clock = &clock;
    return std::make_unique<Watchlist>(std::move(in));
  }

  // A new session name with the same account stands for a reconnect, which gives the Watchlist a
  // chance to read again.
  void connect(int64_t account, const QString& session = QStringLiteral("s1")) {
    state.set(SessionState::connected(session, uint64_t(account)));
  }

  // Gives nullopt for a missing file, table or row alike. The first two are checked beforehand
  // because a read-only open cannot create the file and preparing the query throws without the
  // table.
  std::optional<StoredRow> stored(int64_t account, const QString& server = kWatchServer) {
    if (!QFile::exists(path())) return std::nullopt;
    SQLite::Database db(path().toStdString(), SQLite::OPEN_READONLY);
    if (!db.tableExists("watchlists")) return std::nullopt;
    SQLite::Statement q(db, "SELECT symbols, favourites, hidden, updated_us FROM watchlists"
                            " WHERE server = ? AND account_id = ?");
    q.bind(1, server.toStdString());
    q.bind(2, account);
    if (!q.executeStep()) return std::nullopt;
    return StoredRow{q.getColumn(0).getString(), q.getColumn(1).getString(), q.getColumn(2).getString(),
                     q.getColumn(3).getInt64()};
  }

  void settle(Watchlist& w) { awaitTask(w.writesDone()); }

  // Call it after connect(): ready() is also true while no account is known.
  bool readDone(Watchlist& w) {
    return waitFor([&] { return w.ready(); });
  }

  VirtualClock clock;
  Observable<SessionStatePtr> state{SessionState::connecting()};
  QuoteCache* quoteCache = nullptr;
  LogCapture logs;
};

}  // namespace qk::test
