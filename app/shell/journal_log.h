#pragma once

// The run's journal: the life of the gateway connection, the progress of
// every trading command in the order outbox, market watch list changes and
// short notes from the shell. In memory only, the last 500 entries.

#include <QDateTime>
#include <QObject>
#include <QString>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "core/connection/session_state.h"
#include "core/observable.h"
#include "trade/outbox_entry.h"

namespace qk {

class Clock;

enum class JournalEvent {
  connecting,
  connected,
  connectionLost,
  mfaNeeded,
  mfaRefused,
  signedOut,
  sessionEnded,
  updateRequired,
  serverRefused,
  unknownBrand,
  orderSent,
  orderConfirmed,
  orderRejected,
  orderNoAnswer,
  orderSentAgain,
  orderPendingConfirmation,
  listHidden,
  listSorted,
  listReset,
  note,
};

enum class JournalCommand { buy, sell, close, cancel, modifyOrder, modifyPosition, other };

struct JournalEntry {
  int64_t id = 0;
  QDateTime time;
  JournalEvent event = JournalEvent::note;
  std::optional<int64_t> account;
  std::optional<int64_t> attempt;
  std::optional<JournalCommand> command;
  QString target;
  QString text;
};

class JournalLog : public QObject {
  Q_OBJECT
 public:
  static constexpr size_t kMaxEntries = 500;

  // Entries are stamped with the clock's wall time in local time (the
  // system clock when none is given).
  explicit JournalLog(Clock* clock = nullptr, QObject* parent = nullptr);
  ~JournalLog() override;

  // A copy, oldest first.
  std::vector<JournalEntry> entries() const { return {_entries.begin(), _entries.end()}; }

  // A market watch list change: listHidden (symbol), listSorted (sort key)
  // or listReset.
  void listChange(JournalEvent event, const QString& target = {});
  // A shell note, secrets masked.
  void note(const QString& text);
  void watchConnection(Observable<SessionStatePtr>& state);
  void watchOutbox(Observable<OutboxList>& entries, const std::vector<OutboxEntry>& rejectedAtOpen);
  void dispose();
  bool isDisposed() const { return _disposed; }

 signals:
  // Once per recorded entry.
  void changed();

 private:
  struct Fields {
    std::optional<int64_t> account;
    std::optional<int64_t> attempt;
    std::optional<JournalCommand> command;
    QString target;
    QString text;
  };
  void _put(JournalEvent event, Fields fields = {});

  Clock* _clock;
  std::deque<JournalEntry> _entries;
  int64_t _nextId = 1;
  bool _disposed = false;
  std::vector<std::function<void()>> _detach;
};

// The kind and target of an outgoing command: "0.10 EURUSD" for a new
// order of 1,000 units, the position or order id for the others.
std::pair<JournalCommand, QString> describeCommand(const v0::ClientMessage& command);

// Masks secrets in free text: values after key words such as token= or
// password:, and bare shapes of tokens, two-step secrets, recovery codes and
// password hashes.
QString redactSecrets(const QString& text);

}  // namespace qk
