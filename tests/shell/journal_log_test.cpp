// The session journal: its cap, the connection and outbox watchers, the
// command descriptions and the masking of secrets.

#include <gtest/gtest.h>

#include "core/clock.h"
#include "shell/journal_log.h"
#include "trade/ticket/order_formats.h"

namespace qk::test {
namespace {

using E = JournalEvent;

// The ids show which entries survived the cap, since they keep rising while old entries drop out.
std::vector<int64_t> idsOf(const JournalLog& log) {
  std::vector<int64_t> ids;
  for (const auto& e : log.entries()) ids.push_back(e.id);
  return ids;
}

std::vector<E> eventsOf(const JournalLog& log) {
  std::vector<E> events;
  for (const auto& e : log.entries()) events.push_back(e.event);
  return events;
}

TEST(JournalLog, KeepsExactlyTheLast500AndNeverReusesIds) {
  VirtualClock clock;
  JournalLog log(&clock);
  int notified = 0;
  QObject::connect(&log, &JournalLog::changed, [&] { ++notified; });
  // Ids start at 1, so the 501st note pushes out id 1 and leaves 2 to 501. The signal fires for
  // each note, including the one that evicts.
  for (int i = 0; i < 501; ++i) log.note(QStringLiteral("n"));
  EXPECT_EQ(notified, 501);
  std::vector<int64_t> ids = idsOf(log);
  ASSERT_EQ(ids.size(), 500u);
  EXPECT_EQ(ids.front(), 2);
  EXPECT_EQ(ids.back(), 501);
  // 499 more entries bring the total to 1000. The ids carry on from 501 across both kinds of
  // entry, and the last 500 are 501 to 1000.
  for (int i = 501; i < 1000; ++i) log.listChange(E::listHidden, QStringLiteral("EURUSD"));
  ids = idsOf(log);
  EXPECT_EQ(ids.front(), 501);
  EXPECT_EQ(ids.back(), 1000);
  EXPECT_EQ(log.entries().back().target, QStringLiteral("EURUSD"));
  // Entry times come from the clock passed in, which counts microseconds, hence the division down
  // to milliseconds.
  EXPECT_EQ(log.entries().back().time.toMSecsSinceEpoch(), clock.nowUs() / 1000);
  // After dispose both ways of adding an entry do nothing, so the last id stays 1000.
  log.dispose();
  log.note(QStringLiteral("after"));
  log.listChange(E::listReset);
  EXPECT_EQ(idsOf(log).back(), 1000);
}

TEST(JournalLog, ConnectionStatesAreJournaledOncePerDistinctRecord) {
  JournalLog log;
  Observable<SessionStatePtr> state{SessionState::connected(QStringLiteral("s"), 0)};
  log.watchConnection(state);
  // Watching journals the state already present at once, without waiting for a change.
  ASSERT_EQ(log.entries().size(), 1u);
  EXPECT_EQ(log.entries()[0].event, E::connected);
  // Account 0 is recorded as no account; the later connection with 7 keeps its number.
  EXPECT_FALSE(log.entries()[0].account);
  // Fifteen states, counting the initial one, make thirteen lines. The second reconnecting state
  // differs only in its middle number, which is not part of the record, and the second connecting
  // repeats the first. A new attempt number does make a new line.
  const std::vector<SessionStatePtr> states = {
      SessionState::reconnecting(1, 10, 0), SessionState::reconnecting(1, 20, 0),
      SessionState::reconnecting(2, 30, 0), SessionState::connected(QStringLiteral("s2"), 7),
      SessionState::connecting(),           SessionState::connecting(),
      SessionState::mfaRequired(false),     SessionState::mfaRequired(true),
      SessionState::loginRateLimited(),     SessionState::authFailed(std::nullopt, false, true),
      SessionState::authFailed(),           SessionState::updateRequired(),
      SessionState::cannotVerify(),         SessionState::unknownBrand(),
  };
  for (const auto& s : states) state.set(s);
  EXPECT_EQ(eventsOf(log), (std::vector<E>{E::connected, E::connectionLost, E::connectionLost, E::connected,
                                           E::connecting, E::mfaNeeded, E::mfaRefused, E::signedOut,
                                           E::sessionEnded, E::signedOut, E::updateRequired, E::serverRefused,
                                           E::unknownBrand}));
  const auto entries = log.entries();
  EXPECT_EQ(entries[1].attempt, 1);
  EXPECT_EQ(entries[2].attempt, 2);
  EXPECT_EQ(entries[3].account, 7);
  // Disposing also ends the watch, so a later state change adds nothing.
  log.dispose();
  state.set(SessionState::connecting());
  EXPECT_EQ(log.entries().size(), entries.size());
}

// A run that has not signed in yet has nothing to sign out of: its first
// refusals make no "Signed out" line; once a session was there, they do.
TEST(JournalLog, NoSignedOutBeforeTheFirstSessionOfTheRun) {
  JournalLog log;
  Observable<SessionStatePtr> state{SessionState::connecting()};
  log.watchConnection(state);
  // The first authFailed and loginRateLimited leave no line, as no session has existed yet. The
  // silent refusal still separates its neighbours, so the connecting after it is written again. A
  // session reported as ended is written even before the first sign-in. After connected, both
  // kinds of refusal read as signed out.
  const std::vector<SessionStatePtr> states = {
      SessionState::authFailed(),           SessionState::connecting(),
      SessionState::loginRateLimited(),     SessionState::authFailed(std::nullopt, false, true),
      SessionState::connecting(),           SessionState::connected(QStringLiteral("s"), 3),
      SessionState::authFailed(),           SessionState::connecting(),
      SessionState::loginRateLimited(),
  };
  for (const auto& s : states) state.set(s);
  EXPECT_EQ(eventsOf(log), (std::vector<E>{E::connecting, E::connecting, E::sessionEnded, E::connecting,
                                           E::connected, E::signedOut, E::connecting, E::signedOut}));
}

// Builds a sell order of 25'000 units, which the journal shows as 2.50 lots. Only the key, the
// state and the resend flag vary, so any difference in the lines comes from those.
OutboxEntry entryOf(const QString& key, OutboxState state, bool resent = false) {
  OutboxEntry e;
  e.key = key;
  auto m = std::make_shared<v0::ClientMessage>();
  m->mutable_new_order()->set_symbol("EURUSD");
  m->mutable_new_order()->set_side(v0::SIDE_SELL);
  m->mutable_new_order()->set_volume(25'000);
  e.command = m;
  e.state = state;
  e.resent = resent;
  return e;
}

// Each publication is a fresh immutable list, so the log has to compare entries by key and content
// and cannot rely on the list being the same object.
OutboxList listOf(std::vector<OutboxEntry> entries) {
  return std::make_shared<const std::vector<OutboxEntry>>(std::move(entries));
}

TEST(JournalLog, OutboxEntriesAreJournaledByTheirChangesOfState) {
  JournalLog log;
  Observable<OutboxList> entries{listOf({entryOf("old", OutboxState::unknown)})};
  OutboxEntry refused = entryOf("bad", OutboxState::rejected);
  // Entries already in the list when watching starts are the baseline and make no line. The
  // entries passed separately were refused beforehand and are journaled at once.
  log.watchOutbox(entries, {refused});
  EXPECT_EQ(eventsOf(log), std::vector<E>{E::orderRejected});
  const auto S = [](const char* k, OutboxState s, bool resent = false) { return entryOf(k, s, resent); };
  using O = OutboxState;
  const std::vector<std::vector<OutboxEntry>> publications = {
      {S("old", O::unknown), S("a", O::sending)},
      {S("old", O::unknown), S("a", O::routed), S("b", O::unknown)},
      {S("old", O::unknown), S("a", O::confirmed), S("b", O::unknown)},
      // A display tick: the same entries again.
      {S("old", O::unknown), S("a", O::confirmed), S("b", O::unknown)},
      // The resends of a new session change only the flag.
      {S("old", O::unknown, true), S("a", O::confirmed), S("b", O::unknown, true)},
      {S("old", O::rejected, true), S("a", O::confirmed), S("b", O::sending, true)},
  };
  // Lines appear for new entries and for changes, not for each publication: the fourth repeats the
  // third and adds nothing. Setting the resend flag alone gives one "sent again" line per entry.
  // In the last publication b moves from unknown to sending with the flag already set, and that
  // counts as sent again too.
  for (const auto& p : publications) entries.set(listOf(p));
  EXPECT_EQ(eventsOf(log), (std::vector<E>{E::orderRejected, E::orderSent, E::orderPendingConfirmation, E::orderSent,
                                           E::orderConfirmed, E::orderSentAgain, E::orderSentAgain, E::orderRejected,
                                           E::orderSentAgain}));
  // Index 0 is the refusal handed over at the start, so index 1 is the first line that came from a
  // publication.
  const JournalEntry first = log.entries()[1];
  EXPECT_EQ(first.command, JournalCommand::sell);
  EXPECT_EQ(first.target, QStringLiteral("2.50 EURUSD"));
}

TEST(JournalLog, CommandsAreDescribedByKindAndTarget) {
  struct Case {
    std::function<void(v0::ClientMessage&)> body;
    JournalCommand command;
    const char* target;
  };
  // An order without a side is described as a sell and one without a volume as 0.00 lots. Orders
  // show lots and symbol, while the commands on an existing order or position show just its id. A
  // command with no description of its own becomes other, with an empty target.
  const std::vector<Case> cases = {
      {[](v0::ClientMessage& m) {
         m.mutable_new_order()->set_side(v0::SIDE_BUY);
         m.mutable_new_order()->set_volume(1000);
         m.mutable_new_order()->set_symbol("EURUSD");
       },
       JournalCommand::buy, "0.10 EURUSD"},
      {[](v0::ClientMessage& m) { m.mutable_new_order()->set_symbol("X"); }, JournalCommand::sell, "0.00 X"},
      {[](v0::ClientMessage& m) { m.mutable_close_position()->set_position_id(42); }, JournalCommand::close, "42"},
      {[](v0::ClientMessage& m) { m.mutable_cancel_order()->set_order_id(7); }, JournalCommand::cancel, "7"},
      {[](v0::ClientMessage& m) { m.mutable_modify_order()->set_order_id(8); }, JournalCommand::modifyOrder, "8"},
      {[](v0::ClientMessage& m) { m.mutable_modify_position()->set_position_id(9); }, JournalCommand::modifyPosition,
       "9"},
      {[](v0::ClientMessage& m) { m.mutable_requote_answer()->set_order_id(1); }, JournalCommand::other, ""},
  };
  for (const Case& c : cases) {
    v0::ClientMessage m;
    c.body(m);
    const auto [command, target] = describeCommand(m);
    EXPECT_EQ(command, c.command) << c.target;
    EXPECT_EQ(target, QString::fromLatin1(c.target));
  }
}

TEST(JournalLog, LotsShowTwoToFourDecimals) {
  // One lot is 10'000 units, so four decimals are exact. Trailing zeros go, but two decimals stay:
  // 12'340 gives 1.234 and 10'000 gives 1.00. The sign is kept, and large values get no thousands
  // separators.
  const std::vector<std::pair<int64_t, const char*>> cases = {
      {10'000, "1.00"}, {1'000, "0.10"}, {12'345, "1.2345"}, {12'340, "1.234"}, {0, "0.00"},
      {1, "0.0001"},    {-15'000, "-1.50"}, {1'234'567'890, "123456.789"},
  };
  for (const auto& [volume, text] : cases) EXPECT_EQ(formatLots(volume), QString::fromLatin1(text)) << volume;
}

TEST(JournalLog, SecretsInNotesAreMasked) {
  const QString token43 = QStringLiteral("abcdefghijABCDEFGHIJ0123456789-_abcdefghijk");
  // The cases below depend on a run of exactly 43 characters, so a mistyped literal stops the test
  // here instead of failing in a confusing way.
  ASSERT_EQ(token43.size(), 43);
  const QString base32 = QStringLiteral("JBSWY3DPEHPK3PXPJBSWY3DPEHPK3PXP");
  // After a known key the value is hidden up to the next space, which is why the quoted "abc def"
  // keeps its second word. The key's spelling and the spacing around the sign stay as they were,
  // and a value already marked as redacted is left alone. Without a key the shape decides: the run
  // of 43 is hidden, but one more character on either side makes it ordinary text. The dashed code
  // has to be in capitals.
  const std::vector<std::pair<QString, QString>> cases = {
      {QStringLiteral("password=hunter2 done"), QStringLiteral("password=[hidden] done")},
      {QStringLiteral("Access_Token : \"abc def\""), QStringLiteral("Access_Token : [hidden] def\"")},
      {QStringLiteral("token=[redacted]"), QStringLiteral("token=[redacted]")},
      {QStringLiteral("mfa_code:123456 totp = 654321"), QStringLiteral("mfa_code:[hidden] totp = [hidden]")},
      {QStringLiteral("refresh_token=") + token43, QStringLiteral("refresh_token=[hidden]")},
      {QStringLiteral("got ") + token43 + QStringLiteral(" back"), QStringLiteral("got [hidden] back")},
      {QStringLiteral("got ") + token43 + QStringLiteral("x"), QStringLiteral("got ") + token43 + QStringLiteral("x")},
      {QStringLiteral("x") + token43, QStringLiteral("x") + token43},
      {QStringLiteral("seed ") + base32, QStringLiteral("seed [hidden]")},
      {QStringLiteral("code ABCDE-23456."), QStringLiteral("code [hidden].")},
      {QStringLiteral("code abcde-23456"), QStringLiteral("code abcde-23456")},
      {QStringLiteral("hash $argon2id$v=19$m=65536$salt$hash end"), QStringLiteral("hash [hidden] end")},
      {QStringLiteral("Layout reset"), QStringLiteral("Layout reset")},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(redactSecrets(in), out) << in.toStdString();
  JournalLog log;
  // Masking happens on the way in, so the entry itself holds the hidden form and no reader of the
  // journal has to mask it again.
  log.note(QStringLiteral("secret: s3cr3t"));
  EXPECT_EQ(log.entries().front().text, QStringLiteral("secret: [hidden]"));
  EXPECT_EQ(log.entries().front().event, E::note);
}

}  // namespace
}  // namespace qk::test
