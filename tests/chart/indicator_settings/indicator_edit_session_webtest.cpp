/*
 * Edits one indicator through an edit session and checks three things against each other: the
 * commands sent to the page, the settings the bridge keeps, and the values the page's legend chip
 * reads back. The fixture puts the indicator on the chart, remembers its settings and opens
 * sessions whose default-saving it can hold open. Tests note the length of `commands` or `actions`
 * and later look at entries from that index on, so the place where the length is read decides what
 * is counted. Valid edits are previewed on the page, while the bridge's settings wait for the
 * commit.
 */
#include "chart/indicator_settings/indicator_edit_session.h"

#include "chart/web/chart_page_fixture.h"

namespace qk::test {
namespace {

// Every edit goes through the real bridge to the real page.
class IndicatorEditSessionPage : public ChartPageFixture {
 protected:
  void SetUp() override {
    ChartPageFixture::SetUp();
    // The largest period previewed below is 50, well under these 120 bars. The first drawing is
    // awaited before the indicator is added.
    bridge().setBars(makeBars(120));
    ASSERT_TRUE(waitFor([&] { return statusCount<ChartPageDrawn>() >= 1; }));
    bridge().addIndicator("QK_BOLL", true, std::nullopt);
    ASSERT_EQ(bridge().tools().value().indicators.size(), 1);
    id = bridge().tools().value().indicators[0].id();
    // A copy, so it still holds the old settings after the bridge's own have changed.
    kept = *bridge().tools().value().indicators[0].settings;
  }

  std::unique_ptr<IndicatorEditSession> openSession() {
    IndicatorDefaultsSaver saver;
    // Records the settings but keeps `done` instead of calling it. The write thus stays open until
    // a test calls pendingSave, and the test can edit or destroy the session in between.
    saver.saveMyDefault = [this](const IndicatorSettings& s, std::function<void()> done) {
      saved << s;
      pendingSave = std::move(done);
    };
    auto session = IndicatorEditSession::open(bridge(), saver, id);
    // open() gives null for an instance that is not on the chart; the callers check for that.
    if (session)
      QObject::connect(session.get(), &IndicatorEditSession::changed, [this] { ++notices; });
    return session;
  }

  // The engine form a command carries, without its type.
  static json engineFormOf(json command) {
    // Works on its own copy, so the recorded command keeps its type and can still be found by it.
    command.erase("t");
    return command;
  }

  // The values of the newest legend chip readout for the instance after
  // `from`; empty while there is none.
  QString latestChipValues(int from) const {
    // Walks backwards, so the first match is the newest readout. With nothing recorded `i` starts
    // at -1 and the loop does not run.
    for (int i = int(actions.size()) - 1; i >= from; --i)
      if (auto* r = std::get_if<ChartReadout>(&actions[i]))
        for (const auto& [k, c] : r->chips)
          if (k == id) {
            QString label;
            for (const auto& v : c.values) label += v.text + ' ';
            return label;
          }
    return {};
  }

  // The values the page's legend chip showed for the instance after `from`.
  QString chipValuesAfter(int from) {
    // The outcome of the wait is dropped on purpose: after a timeout the result is simply empty,
    // which callers can test for.
    waitFor([&] { return !latestChipValues(from).isEmpty(); });
    return latestChipValues(from);
  }

  QString id;
  IndicatorSettings kept;
  QList<IndicatorSettings> saved;
  std::function<void()> pendingSave;
  int notices = 0;
};

TEST_F(IndicatorEditSessionPage, OpensOnlyAnInstanceOnTheChart) {
  EXPECT_EQ(IndicatorEditSession::open(bridge(), {}, "QK_RSI"), nullptr);
  auto session = openSession();
  ASSERT_NE(session, nullptr);
  EXPECT_EQ(session->initial(), kept);
  EXPECT_EQ(session->current(), kept);
  EXPECT_TRUE(session->canCommit());
}

TEST_F(IndicatorEditSessionPage, PreviewsOnlyValidEditsAndCancelRestores) {
  auto session = openSession();
  ASSERT_NE(session, nullptr);
  const int from = int(commands.size());

  const QString keptValues = chipValuesAfter(0);
  ASSERT_FALSE(keptValues.isEmpty());
  // Period 0 is out of range. The session still takes the value as its current state and lists an
  // issue for it, but sends no command.
  session->change([](const IndicatorSettings& s) { return s.withInput("period", 0); });
  EXPECT_FALSE(session->canCommit());
  ASSERT_TRUE(findIn(session->issues(), "input:period"));
  EXPECT_TRUE(commandsOf("indicator_update", from).isEmpty());

  session->change([](const IndicatorSettings& s) { return s.withInput("period", 30); });
  // Both edits notify, the refused one too, since the issues and canCommit() change with it.
  EXPECT_EQ(notices, 2);
  auto updates = commandsOf("indicator_update", from);
  // One command for two edits: the valid period 30 alone was sent.
  ASSERT_EQ(updates.size(), 1);
  EXPECT_EQ(engineFormOf(updates[0]), session->current().toEngine());
  const int previewFrom = int(actions.size());
  settle();
  // The page draws the preview.
  EXPECT_NE(chipValuesAfter(previewFrom), keptValues);
  // Kept settings stay as they were until Ok.
  EXPECT_EQ(*bridge().tools().value().indicators[0].settings, kept);

  const int beforeCancel = int(commands.size());
  const int actionsBefore = int(actions.size());
  session->cancel();
  EXPECT_TRUE(session->finished());
  // Cancelling sends the kept settings as an ordinary update, because the page is still drawing
  // the preview. The bridge's own settings were not touched and need no restoring.
  updates = commandsOf("indicator_update", beforeCancel);
  ASSERT_EQ(updates.size(), 1);
  EXPECT_EQ(engineFormOf(updates[0]), kept.toEngine());
  EXPECT_EQ(*bridge().tools().value().indicators[0].settings, kept);
  settle();
  EXPECT_EQ(chipValuesAfter(actionsBefore), keptValues);

  // Finished: nothing more reaches the chart.
  const int afterCancel = int(commands.size());
  session->change([](const IndicatorSettings& s) { return s.withInput("period", 40); });
  EXPECT_FALSE(session->commit());
  session->cancel();
  EXPECT_EQ(commandsOf("indicator_update", afterCancel).size(), 0);
}

// A held arrow key: changes come faster than the page answers. Each group of
// five comes without the event loop running, so the page cannot answer within it.
void holdKey(IndicatorEditSession& session, int from, int count) {
  // Sends the values from `from` to `from + count - 1`, and lets events run after every fifth.
  // With a count of 12 that is after the 5th and the 10th, so the last two edits are made with no
  // chance for the page to answer before the caller goes on.
  for (int n = 0; n < count; ++n) {
    session.change([&](const IndicatorSettings& s) { return s.withInput("period", from + n); });
    if (n % 5 == 4) pump(2);
  }
}

TEST_F(IndicatorEditSessionPage, AHeldKeySendsOnlyTheNewestPreviewAndEndsOnTheLast) {
  auto session = openSession();
  ASSERT_NE(session, nullptr);
  // What a lone preview of the last value shows; another value shows otherwise.
  const int lone = int(actions.size());
  session->change([](const IndicatorSettings& s) { return s.withInput("period", 50); });
  settle();
  const QString last = chipValuesAfter(lone);
  ASSERT_FALSE(last.isEmpty());
  const int other = int(actions.size());
  // Moves the chart off period 50. Otherwise the final wait could be met by a readout that looks
  // like 50 without the burst having arrived there.
  session->change([](const IndicatorSettings& s) { return s.withInput("period", 20); });
  settle();
  ASSERT_TRUE(waitFor([&] { return !latestChipValues(other).isEmpty() && latestChipValues(other) != last; }));

  const int from = int(commands.size());
  const int burstActions = int(actions.size());
  // Runs through periods 21 to 50, so the last value is the one previewed alone above and its
  // readout must equal `last`.
  holdKey(*session, 21, 30);
  settle();
  const auto updates = commandsOf("indicator_update", from);
  ASSERT_FALSE(updates.isEmpty());
  // Thirty edits must give fewer than thirty commands: values overtaken while the page was busy
  // are skipped. The newest is not, as the next check shows.
  EXPECT_LT(updates.size(), 30);
  EXPECT_EQ(engineFormOf(updates.last()), session->current().toEngine());
  // The page ends on the last value, however late its readouts come.
  EXPECT_TRUE(waitFor([&] { return latestChipValues(burstActions) == last; }))
      << latestChipValues(burstActions).toStdString() << " against " << last.toStdString();
}

TEST_F(IndicatorEditSessionPage, CancelOrOkAfterAHeldKeyLandsLast) {
  struct Case {
    const char* name;
    bool commit;
  };
  for (const Case& c : {Case{"cancel", false}, Case{"ok", true}}) {
    SCOPED_TRACE(c.name);
    // Read anew for each case, so the second case does not depend on what the first one left
    // behind.
    const IndicatorSettings before = *bridge().tools().value().indicators[0].settings;
    const QString beforeValues = chipValuesAfter(0);
    auto session = openSession();
    ASSERT_NE(session, nullptr);
    const int actionsAt = int(actions.size());
    holdKey(*session, 31, 12);
    const IndicatorSettings last = session->current();
    // Read after the held key, so the previews sent so far are not counted. What remains must be
    // exactly one command, the one from commit or cancel, with no held-back preview following it.
    const int at = int(commands.size());
    if (c.commit) ASSERT_TRUE(session->commit());
    else session->cancel();
    settle();
    // Settling a second time gives a late preview the chance to turn up and be counted.
    settle();
    const auto after = commandsOf("indicator_update", at);
    ASSERT_EQ(after.size(), 1);
    const IndicatorSettings expected = c.commit ? last : before;
    EXPECT_EQ(engineFormOf(after[0]), expected.toEngine());
    EXPECT_EQ(*bridge().tools().value().indicators[0].settings, expected);
    if (!c.commit) EXPECT_EQ(chipValuesAfter(actionsAt), beforeValues);
  }
}

TEST_F(IndicatorEditSessionPage, CommitKeepsTheEditOnce) {
  auto session = openSession();
  ASSERT_NE(session, nullptr);
  session->change([](const IndicatorSettings& s) { return s.withInput("deviation", 2.5); });
  // Read after the edit, so its preview is left out and the one command counted is the commit's.
  const int from = int(commands.size());
  EXPECT_TRUE(session->commit());
  EXPECT_FALSE(session->canCommit());
  EXPECT_EQ(*bridge().tools().value().indicators[0].settings, session->current());
  ASSERT_EQ(commandsOf("indicator_update", from).size(), 1);
  EXPECT_FALSE(session->commit());
  session->cancel();
  EXPECT_EQ(commandsOf("indicator_update", from).size(), 1);
  EXPECT_EQ(*findIn(bridge().tools().value().indicators[0].settings->inputs, "deviation")->number(), 2.5);
}

TEST_F(IndicatorEditSessionPage, ResetGivesTheStandardValuesAndCancelTheKeptOnes) {
  // The instance starts from non-standard kept settings.
  bridge().commitIndicator(kept.withInput("period", 33));
  // `kept` now has period 33, which differs from the standard. Only so can the test tell a reset
  // from a cancel.
  kept = *bridge().tools().value().indicators[0].settings;
  auto session = openSession();
  ASSERT_NE(session, nullptr);
  const int from = int(commands.size());
  session->resetToStandard();
  EXPECT_EQ(session->current(), kept.standardSettings());
  auto updates = commandsOf("indicator_update", from);
  // The reset is a preview like any other edit: it sends one command, and cancelling adds a second
  // that brings back period 33.
  ASSERT_EQ(updates.size(), 1);
  EXPECT_EQ(engineFormOf(updates[0]), kept.standardSettings().toEngine());
  session->cancel();
  updates = commandsOf("indicator_update", from);
  ASSERT_EQ(updates.size(), 2);
  EXPECT_EQ(engineFormOf(updates[1]), kept.toEngine());
}

TEST_F(IndicatorEditSessionPage, SaveAsMyDefaultWritesOnlyValidSettingsAndLeavesTheChart) {
  auto session = openSession();
  ASSERT_NE(session, nullptr);
  std::optional<bool> outcome;
  session->change([](const IndicatorSettings& s) { return s.withInput("period", QString("x")); });
  session->saveAsMyDefault([&](bool ok) { outcome = ok; });
  // Invalid settings are turned down within the call, and the saver is not asked.
  EXPECT_EQ(outcome, false);
  EXPECT_TRUE(saved.isEmpty());

  session->change([](const IndicatorSettings& s) { return s.withInput("period", 25); });
  const IndicatorSettings atCall = session->current();
  outcome.reset();
  session->saveAsMyDefault([&](bool ok) { outcome = ok; });
  // An edit while the write runs does not change what is saved.
  session->change([](const IndicatorSettings& s) { return s.withInput("period", 26); });
  // Read after the edit to 26, so the one further notice comes from the end of the write.
  const int noticesBefore = notices;
  EXPECT_FALSE(outcome.has_value());
  ASSERT_TRUE(pendingSave);
  pendingSave();
  EXPECT_EQ(outcome, true);
  EXPECT_EQ(notices, noticesBefore + 1);
  ASSERT_EQ(saved.size(), 1);
  EXPECT_EQ(saved[0], atCall);
  EXPECT_EQ(*bridge().tools().value().indicators[0].settings, kept);
  EXPECT_FALSE(session->finished());

  // A write that ends after the session is gone reports nothing.
  outcome.reset();
  session->saveAsMyDefault([&](bool ok) { outcome = ok; });
  // The saver still holds the completion callback when the session is destroyed, so calling it
  // must neither touch the session nor reach the caller.
  session.reset();
  pendingSave();
  EXPECT_FALSE(outcome.has_value());
}

}  // namespace
}  // namespace qk::test
