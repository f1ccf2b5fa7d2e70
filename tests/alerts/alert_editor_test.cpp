/*
 * Tests the alert editor at two levels: the price, expiry and condition helpers through plain
 * values, then the whole widget through clicks, key presses and direct calls. The widget tests
 * that need existing alerts add them to the test gateway first and load the store afterwards, so
 * that the editor opens over a store that already holds them. A save then shows up in three
 * places: the requests the gateway received, the editor's own state, and the results list filled
 * by its callback. Answers arrive asynchronously, so answered outcomes are polled with waitFor,
 * while checks that nothing more was sent let time pass with settle first.
 */
#include "alerts/alert_editor.h"

#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include "alerts/alerts_fixture.h"
#include "core/push_service.h"
#include "l10n/app_localizations_lookup.h"
#include "l10n/localization_scope.h"
#include "qk_ui/components/qk_button.h"
#include "qk_ui/components/qk_field_parts.h"
#include "qk_ui/components/qk_text_input.h"
#include "qk_ui/components/qk_text_view.h"

namespace qk {
namespace {

using std::chrono::milliseconds;

// Stands in for the device's push permission prompt. It reports notAsked however often it is
// queried, so asking is what moves the count, and its default answer is a refusal, which lets a
// test show that saving goes on without permission. No coroutine here awaits anything.
class CountingPushPlatform final : public PushPlatform {
 public:
  int asked = 0;
  PushPermission answer = PushPermission::denied;
  QCoro::Task<std::optional<QString>> token() override { co_return std::nullopt; }
  QCoro::Task<PushPermission> permission() override { co_return PushPermission::notAsked; }
  QCoro::Task<PushPermission> requestPermission() override {
    ++asked;
    co_return answer;
  }
  QCoro::Task<void> openSystemSettings() override { co_return; }
};

// The digits differ on purpose: they set how many decimals a price may have and how a typed price
// scales to an integer, so 1.10010 at 5 digits becomes 110010.
std::vector<v0::SymbolBrief> symbolList() {
  std::vector<v0::SymbolBrief> out;
  for (const auto& [name, digits] : std::vector<std::pair<const char*, int>>{{"EURUSD", 5}, {"USDJPY", 3},
                                                                             {"XAUUSD", 2}, {"US30", 0}}) {
    v0::SymbolBrief b;
    b.set_name(name);
    b.set_digits(digits);
    out.push_back(b);
  }
  return out;
}

TEST(AlertPriceRules, ParseErrorsAndStepsByDigits) {
  struct Case {
    const char* text;
    int digits;
    std::optional<QString> error;
  };
  // Blank text counts as missing, and surrounding spaces are ignored. A point needs digits on both
  // sides, and grouping commas are refused. Zero passes the format check and fails on its value,
  // so it gets its own message. The twenty-digit number is beyond a 64-bit integer and is reported
  // as a format error rather than wrapping round. With nullptr as the first argument, the messages
  // are expected in English.
  const Case errors[] = {
      {"", 5, "Enter a price."},
      {"   ", 5, "Enter a price."},
      {"1.123456", 5, "Enter a price with at most 5 decimals."},
      {"1.12345", 5, std::nullopt},
      {" 1.1 ", 5, std::nullopt},
      {"0", 5, "The price must be above zero."},
      {"0.00000", 5, "The price must be above zero."},
      {"1.", 5, "Enter a price with at most 5 decimals."},
      {".5", 5, "Enter a price with at most 5 decimals."},
      {"1,000.5", 5, "Enter a price with at most 5 decimals."},
      {"150.25", 2, std::nullopt},
      {"39000.5", 0, "Enter a price with at most 0 decimals."},
      {"39000", 0, std::nullopt},
      {"99999999999999999999", 0, "Enter a price with at most 0 decimals."},
  };
  for (const Case& c : errors) EXPECT_EQ(alertPriceError(nullptr, c.text, c.digits), c.error) << c.text;

  struct Step {
    const char* text;
    int digits;
    int direction;
    std::optional<QString> result;
  };
  // At 5 and 3 digits a step moves ten units of the last decimal, at 2 and 0 digits one unit:
  // 1.10000 goes to 1.10010, but 150.25 goes to 150.24. A step needs a valid price to start from
  // and must end above zero, otherwise there is no result: 0.00010 less 0.00010 is refused, while
  // 0.00011 leaves 0.00001.
  const Step steps[] = {
      {"1.10000", 5, +1, "1.10010"},
      {"150.25", 2, -1, "150.24"},
      {"0.00010", 5, -1, std::nullopt},  // would reach zero
      {"0.00011", 5, -1, "0.00001"},
      {"150.123", 3, +1, "150.133"},
      {"0", 5, +1, std::nullopt},
      {"abc", 5, +1, std::nullopt},
      {"9", 0, +1, "10"},
  };
  for (const Step& s : steps) EXPECT_EQ(alertPriceStep(s.text, s.digits, s.direction), s.result) << s.text;

  // Times are in microseconds. keep returns the third argument, the current expiry, untouched;
  // never gives 0; the others ignore it and add a fixed span to now, a month being 30 days.
  const int64_t now = 1'000'000;
  EXPECT_EQ(alertExpiresUs(AlertExpiry::keep, now, 42), 42);
  EXPECT_EQ(alertExpiresUs(AlertExpiry::never, now, 42), 0);
  EXPECT_EQ(alertExpiresUs(AlertExpiry::day, now, 42), now + 86'400'000'000);
  EXPECT_EQ(alertExpiresUs(AlertExpiry::week, now, 42), now + 604'800'000'000);
  EXPECT_EQ(alertExpiresUs(AlertExpiry::month, now, 42), now + 2'592'000'000'000);
  EXPECT_EQ(alertCondition(true, true), v0::AlertSet::CONDITION_ASK_BELOW);
  EXPECT_EQ(alertCondition(false, false), v0::AlertSet::CONDITION_BID_ABOVE);
}

class AlertEditorTest : public test::AlertsFixture {
 protected:
  // Loads the store only if the test has not done so, which leaves room to add alerts and load
  // them beforehand. The editor pointer is overwritten on each call, so a test that opens a second
  // editor deletes the first one before. The results list is not cleared in between.
  AlertEditor* open(std::optional<v0::AlertInfo> editing = std::nullopt,
                    std::optional<QString> preselected = std::nullopt, PushService* push = nullptr) {
    if (!store) loadedStore();
    editor = new AlertEditor({.store = store.get(),
                              .push = push,
                              .symbols = symbolList(),
                              .editing = editing,
                              .preselected = preselected,
                              .onResult = [this](AlertEditorResult r) { results << r; }},
                             host.get());
    editor->resize(440, 820);
    host->show();
    editor->show();
    return editor;
  }
  // Returns false when the button is missing or disabled, so asserting on it also proves that
  // saving was possible at that moment.
  bool pressSave() {
    auto* b = editor->findChild<QkButton*>("alert-editor-save");
    if (!b || !b->isActionEnabled()) return false;
    QTest::mouseClick(b, Qt::LeftButton);
    return true;
  }

  AlertEditor* editor = nullptr;
  QList<AlertEditorResult> results;
};

TEST_F(AlertEditorTest, AnEmptyFormShowsItsErrorsAndSendsNothing) {
  open();
  EXPECT_EQ(editor->symbol(), "");
  // Save stays enabled on an empty form; pressing it is what marks the form as touched and brings
  // up the errors.
  ASSERT_TRUE(pressSave());
  EXPECT_TRUE(editor->touched());
  EXPECT_TRUE(editor->findChild<QWidget*>("alert-editor-symbol-error")->isVisibleTo(host.get()));
  settle(50);
  EXPECT_EQ(gateway.countOf(Body::kAlertSet), 0);
  // A preselected symbol the list does not hold is not taken.
  delete editor;
  open(std::nullopt, QStringLiteral("NOPE"));
  EXPECT_EQ(editor->symbol(), "");
  delete editor;
  open(std::nullopt, QStringLiteral("USDJPY"));
  EXPECT_EQ(editor->symbol(), "USDJPY");
  EXPECT_EQ(editor->digits(), 3);
}

// An editor open while the language changes shows the new words at once;
// the price field is the same one, with what was typed.
TEST_F(AlertEditorTest, AnOpenEditorFollowsALanguageSwitchKeepingTheTypedPrice) {
  // The scope is set up on the host before the editor opens beneath it, so the editor starts in
  // English and receives the later switch.
  auto* scope = new LocalizationScope(host.get(), LocaleId::fromTag(u"en"));
  open(std::nullopt, QStringLiteral("EURUSD"));
  auto* price = editor->findChild<QkStepperField*>(QStringLiteral("alert-editor-price"));
  ASSERT_TRUE(price);
  QLineEdit* edit = price->lineEdit();
  // Becomes null if the field is destroyed, which a raw pointer would not reveal. It is asserted
  // before edit is used again after the switch.
  const QPointer<QLineEdit> same(edit);
  edit->setFocus();
  QTest::keyClicks(edit, QStringLiteral("1.1"));
  auto* cancel = editor->findChild<QkButton*>(QStringLiteral("alert-editor-cancel"));
  ASSERT_TRUE(cancel);
  EXPECT_EQ(cancel->label(), QStringLiteral("Cancel"));

  scope->setLocale(LocaleId::fromTag(u"zh-Hant"));
  settle(1);

  ASSERT_TRUE(same);
  EXPECT_EQ(price->lineEdit(), edit);
  EXPECT_EQ(edit->text(), QStringLiteral("1.1"));
  EXPECT_EQ(editor->priceText(), QStringLiteral("1.1"));
  const auto zh = lookupAppLocalizations(LocaleId::fromTag(u"zh-Hant"));
  EXPECT_EQ(cancel->label(), zh->alertEditorCancel());
  EXPECT_EQ(editor->findChild<QkButton*>(QStringLiteral("alert-editor-save"))->label(), zh->alertEditorCreate());
  QStringList shown;
  for (auto* v : editor->findChildren<QkTextView*>()) shown << v->plainText();
  EXPECT_TRUE(shown.contains(zh->alertEditorNew()));
  EXPECT_TRUE(shown.contains(zh->alertEditorAlertPrice()));
}

TEST_F(AlertEditorTest, EnterTwiceSendsOneRequestAndTheResultIsSaved) {
  open(std::nullopt, QStringLiteral("EURUSD"));
  editor->setPriceText("1.10000");
  editor->step(+1);
  EXPECT_EQ(editor->priceText(), "1.10010");
  // With no reply, the first save stays in flight, so the second call and the Return key both meet
  // an editor that is already saving. The later save is answered.
  alerts->set = {test::GatewayAlerts::Reply::silent, {}, {}, 1};
  editor->save();
  editor->save();
  QTest::keyClick(editor, Qt::Key_Return);
  EXPECT_TRUE(editor->saving());
  ASSERT_TRUE(waitCount(Body::kAlertSet, 1));
  // The first request has arrived by now; the extra wait gives a duplicate time to show up before
  // counting.
  settle(100);
  EXPECT_EQ(gateway.countOf(Body::kAlertSet), 1);
  // One millisecond past ten seconds is enough for the editor to give up waiting. That ends the
  // saving state with a failure but reports no result, so the form stays usable.
  clock.advance(milliseconds(10'001));
  ASSERT_TRUE(test::waitFor([&] { return !editor->saving(); }));
  EXPECT_EQ(editor->failure(), AlertsFailure::noAnswer);
  EXPECT_TRUE(results.isEmpty());
  // The form keeps its input and saves again.
  ASSERT_TRUE(pressSave());
  ASSERT_TRUE(test::waitFor([&] { return results.size() == 1; }));
  EXPECT_EQ(results.front(), AlertEditorResult::saved);
  const v0::AlertSet sent = gateway.receivedOf(Body::kAlertSet).back().alert_set();
  EXPECT_EQ(sent.symbol(), "EURUSD");
  // The stepped price 1.10010 times 10^5, sent as an integer.
  EXPECT_EQ(sent.price(), 110010);
  EXPECT_EQ(sent.condition(), v0::AlertSet::CONDITION_BID_ABOVE);
  EXPECT_TRUE(sent.push());
  EXPECT_TRUE(sent.sound());
  EXPECT_EQ(sent.expires_us(), 0);
  EXPECT_EQ(store->activeCount(), 1);
}

TEST_F(AlertEditorTest, TheHundredAndFirstAlertIsRefusedBeforeAnyRequestButAnEditIsNot) {
  // 99 live alerts plus the expired one below make exactly 100, the point at which a new alert is
  // refused.
  for (int i = 0; i < 99; ++i) alerts->add(spec("EURUSD", 100 + i), clock.nowUs());
  // An expired one still counts.
  alerts->add(spec("EURUSD", 1, v0::AlertSet::CONDITION_BID_ABOVE, true, clock.nowUs() - 1), clock.nowUs());
  loadedStore();
  ASSERT_EQ(store->activeCount(), 100);
  open(std::nullopt, QStringLiteral("EURUSD"));
  editor->setPriceText("1.2");
  ASSERT_TRUE(pressSave());
  // Checked without waiting, since the refusal comes from the count in the store and not from an
  // answer.
  EXPECT_EQ(editor->failure(), AlertsFailure::limitReached);
  settle(50);
  EXPECT_EQ(gateway.countOf(Body::kAlertSet), 0);
  auto* failure = editor->findChild<QkTextView*>("alert-editor-failure");
  EXPECT_EQ(failure->plainText(), "You have 100 active alerts. Delete one to add another.");
  // An edit is not held back here: the request goes out (and the gateway,
  // which creates before it deletes, refuses it at its limit).
  delete editor;
  open(store->active().front());
  ASSERT_TRUE(pressSave());
  ASSERT_TRUE(waitCount(Body::kAlertSet, 1));
  ASSERT_TRUE(test::waitFor([&] { return !editor->saving(); }));
  EXPECT_EQ(editor->failure(), AlertsFailure::limitReached);
}

TEST_F(AlertEditorTest, EditingKeepsALiveExpiryExactlyAndAPassedOneStartsOnNever) {
  const int64_t keepUntil = clock.nowUs() + 3'600'000'000;
  alerts->add(spec("USDJPY", 150123, v0::AlertSet::CONDITION_ASK_BELOW, false, keepUntil), clock.nowUs());
  // The expiry is one microsecond in the past, so this alert is still held by the store but has no
  // live expiry to keep.
  alerts->add(spec("EURUSD", 110000, v0::AlertSet::CONDITION_BID_ABOVE, true, clock.nowUs() - 1), clock.nowUs() - 5);
  loadedStore();
  const QList<v0::AlertInfo> held = store->active();
  open(held[0]);
  EXPECT_TRUE(editor->ask());
  EXPECT_TRUE(editor->below());
  EXPECT_EQ(editor->priceText(), "150.123");
  EXPECT_EQ(editor->expiry(), AlertExpiry::keep);
  EXPECT_NE(editor->findChild<QObject*>("alert-editor-expiry"), nullptr);
  // Moves the clock between opening and saving, so an expiry recomputed from the current time
  // would differ from keepUntil and fail the check below.
  clock.advance(milliseconds(5000));
  ASSERT_TRUE(pressSave());
  ASSERT_TRUE(test::waitFor([&] { return results.size() == 1; }));
  EXPECT_EQ(gateway.receivedOf(Body::kAlertSet).back().alert_set().expires_us(), keepUntil);
  delete editor;
  open(held[1]);
  EXPECT_FALSE(editor->hasLiveExpiry());
  EXPECT_EQ(editor->expiry(), AlertExpiry::never);
}

TEST_F(AlertEditorTest, AReplaceWhoseDeleteFailsReportsTheOldOneRemains) {
  alerts->add(spec("EURUSD", 110000), clock.nowUs());
  loadedStore();
  // An edit is sent as a new alert followed by a delete of the old one. Failing only the delete
  // leaves both in place, hence a separate result and two active alerts.
  alerts->remove = {test::GatewayAlerts::Reply::error, v0::ERROR_CODE_INTERNAL, "down", -1};
  open(store->active().front());
  editor->setPriceText("1.20000");
  ASSERT_TRUE(pressSave());
  ASSERT_TRUE(test::waitFor([&] { return results.size() == 1; }));
  EXPECT_EQ(results.front(), AlertEditorResult::savedOldRemains);
  EXPECT_EQ(store->activeCount(), 2);
}

TEST_F(AlertEditorTest, PushNotAskedIsAskedOnceBeforeTheRequest) {
  connected();
  auto platform = std::make_unique<CountingPushPlatform>();
  // Taken before the platform is moved into the service, to read the count afterwards; the object
  // itself stays where it is.
  CountingPushPlatform* counting = platform.get();
  PushService push(*conn, [] { return QStringLiteral("en"); }, [](const QString&) {},
                   []() -> QCoro::Task<void> { co_return; }(), false, std::move(platform));
  ASSERT_EQ(push.value().permission, PushPermission::notAsked);
  open(std::nullopt, QStringLiteral("EURUSD"), &push);
  EXPECT_EQ(editor->findChild<QkTextView*>("alert-editor-push-note")->plainText(),
            "You'll be asked to allow notifications on this device.");
  editor->setPriceText("1.1");
  ASSERT_TRUE(pressSave());
  ASSERT_TRUE(test::waitFor([&] { return results.size() == 1; }));
  EXPECT_EQ(counting->asked, 1);
  // Sent with push whatever the answer.
  EXPECT_TRUE(gateway.receivedOf(Body::kAlertSet).back().alert_set().push());
  push.dispose();
}

}  // namespace
}  // namespace qk
