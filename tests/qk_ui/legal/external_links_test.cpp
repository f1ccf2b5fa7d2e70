/*
 * Exercises opening links outside the app, the helpers that check and format addresses, and the
 * widgets that show a link or its failure. A fake browser stands in for the system one and a
 * virtual clock drives the time limit, so silence can be tested without waiting. The fixture
 * installs the fake in SystemBrowser's process-wide slot and must take it out again after each
 * test.
 */
#include "l10n/app_localizations.h"
#include <QLabel>
#include <QTimer>

#include "../components/kit_fixture.h"
#include "core/connection/async_limit.h"
#include "core/log.h"
#include "core/platform/system_browser.h"
#include "legal/external_links.h"
#include "support/await_task.h"
#include <qcoro/qcorosignal.h>

namespace qk {
namespace {

using namespace std::chrono_literals;

// A browser that answers as told: at once, not before the test ends, or by
// throwing.
class FakeBrowser : public SystemBrowser {
 public:
  enum class Mode { accept, refuse, fail, silent };
  Mode mode = Mode::accept;
  QStringList opened;
  QCoro::Task<bool> open(const QUrl& link) override {
    // Recorded before the mode is looked at, so refused, failed and unanswered attempts are listed
    // as well.
    opened << link.toString();
    switch (mode) {
      case Mode::accept: co_return true;
      case Mode::refuse: co_return false;
      // Thrown inside a coroutine, so the error reaches the caller when it awaits the task, not at
      // the call itself.
      case Mode::fail: throw std::runtime_error("no handler");
      case Mode::silent: {
        // Answers only when the test ends it.
        co_await qCoro(&_silence, &AsyncSignal::fired);
        co_return true;
      }
    }
    co_return false;
  }
  // Ends every silent opening with a late answer.
  void answerLate() { _silence.fire(); }

 private:
  AsyncSignal _silence;
};

class ExternalLinksTest : public ::testing::Test {
 protected:
  void SetUp() override { SystemBrowser::setCurrent(&browser); }
  // The order matters. A silent opening is still suspended on this browser's signal, so it is
  // answered first, pump() lets the coroutine finish while the browser is alive, and only then is
  // the slot cleared.
  void TearDown() override {
    browser.answerLate();
    test::pump();
    SystemBrowser::setCurrent(nullptr);
  }
  FakeBrowser browser;
  VirtualClock clock;
  LogCapture log;
};

TEST_F(ExternalLinksTest, OpensThroughTheSystemBrowser) {
  EXPECT_TRUE(test::awaitTask(openExternalLink("https://example.com/terms", clock)));
  EXPECT_EQ(browser.opened, QStringList{"https://example.com/terms"});
  browser.mode = FakeBrowser::Mode::refuse;
  EXPECT_FALSE(test::awaitTask(openExternalLink("https://example.com/a", clock)));
  // A refusal is an ordinary answer: it gives false but writes no log line, unlike an error or a
  // timeout.
  EXPECT_TRUE(log.lines().isEmpty());
  // The time limit's timer must be gone once the browser has answered.
  EXPECT_EQ(clock.activeTimers(), 0);
}

TEST_F(ExternalLinksTest, ErrorsAndSilenceGiveFalseWithOneLine) {
  browser.mode = FakeBrowser::Mode::fail;
  EXPECT_FALSE(test::awaitTask(openExternalLink("mailto:help@example.com", clock)));
  EXPECT_EQ(log.lines(), QStringList{"update: could not open mailto:help@example.com: no handler"});
  log.clear();

  browser.mode = FakeBrowser::Mode::silent;
  // Empty means no answer yet, which a plain bool could not tell from the false of a timeout.
  std::optional<bool> result;
  // Not awaited, because the test itself has to move the clock while the opening is pending.
  openExternalLink("https://example.com/slow", clock).then([&](bool ok) { result = ok; });
  // One millisecond short of the ten-second limit the call must still be waiting; the next
  // millisecond ends it with false.
  clock.advance(9999ms);
  test::pump();
  EXPECT_FALSE(result.has_value());
  clock.advance(1ms);
  test::pump();
  EXPECT_EQ(result, false);
  EXPECT_EQ(log.lines(),
            QStringList{"link: opening https://example.com/slow gave no answer in 0:00:10.000000"});
}

// webLink trims its input, accepts http and https in any case, and insists on a host. The last
// check on addresses is a round trip: an address made into a mailto link is shown again without
// the scheme.
TEST(ExternalLinks, AddressesAndAcceptedLinks) {
  EXPECT_EQ(addressShownFor("mailto:help@example.com"), "help@example.com");
  EXPECT_EQ(addressShownFor("https://example.com/x?y=1"), "https://example.com/x?y=1");
  EXPECT_EQ(mailtoLink("help@example.com").toString(), "mailto:help@example.com");
  EXPECT_EQ(addressShownFor(mailtoLink("a@b.example").toString()), "a@b.example");

  EXPECT_TRUE(webLink("  HTTPS://Example.com/terms ").has_value());
  EXPECT_TRUE(webLink("http://example.com").has_value());
  EXPECT_FALSE(webLink("https:/terms-only").has_value());  // no host
  EXPECT_FALSE(webLink("https:///path").has_value());
  EXPECT_FALSE(webLink("terms/index.html").has_value());  // relative
  EXPECT_FALSE(webLink("ftp://example.com/file").has_value());
  EXPECT_FALSE(webLink("javascript:alert(1)").has_value());
  EXPECT_FALSE(webLink("").has_value());
  EXPECT_EQ(webLink("https://example.com/a")->host(), "example.com");
}

class LinkWidgetsTest : public test::KitWindow {};

TEST_F(LinkWidgetsTest, InlineLinkTapsAndNoteShowsPlainAddress) {
  int taps = 0;
  auto* link = new InlineLink("Terms of service", [&] { ++taps; }, 13, 600, window.get());
  link->move(20, 20);
  link->show();
  // A mouse click and the Return key each have to run the callback once, giving two taps.
  QTest::mouseClick(link, Qt::LeftButton);
  link->setFocus();
  QTest::keyClick(link, Qt::Key_Return);
  EXPECT_EQ(taps, 2);
  // 13 × 1.4 is 18.2, which rounds up to a height of 19.
  EXPECT_EQ(link->sizeHint().height(), int(std::ceil(13 * 1.4)));

  // The address contains markup on purpose: it has to appear letter by letter, so the user copies
  // exactly the address that failed.
  auto* note = new LinkOpenFailedNote("Could not open your browser. Copy this address:",
                                      "<b>https://example.com</b>", QMargins(8, 8, 8, 8),
                                      window.get());
  note->move(20, 80);
  note->resize(400, note->sizeHint().height());
  note->show();
  EXPECT_EQ(note->addressLabel()->textFormat(), Qt::PlainText);
  EXPECT_EQ(note->address(), "<b>https://example.com</b>");
  EXPECT_TRUE(note->addressLabel()->textInteractionFlags() & Qt::TextSelectableByMouse);
}

TEST(LinkTexts, BothLanguages) {
  const AppLocalizationsEn en;
  const AppLocalizationsZhHant zh;
  EXPECT_EQ(en.linkOpenFailed(), "Could not open your browser. Copy this address:");
  EXPECT_EQ(zh.linkOpenFailed(), "無法開啟瀏覽器。請複製此網址：");
  EXPECT_EQ(en.priceCellNoPrice(), "No price");
  EXPECT_EQ(zh.priceCellNoPrice(), "暫無價格");
}

// The note is built without a parent, so it can't know its window's theme or width yet. Both have
// to be picked up when it is placed, or the text would keep colours and line breaks from before.
TEST_F(LinkWidgetsTest, NoteMadeBeforeItsPlaceTakesThatThemeAndWholeWidth) {
  controller.set(QkThemeMode::light);
  auto* note = new LinkOpenFailedNote("Could not open your browser. Copy this address:",
                                      "https://example.com/legal/terms");
  note->setParent(window.get());
  note->setGeometry(10, 10, 360, note->sizeHint().height());
  note->show();
  QLabel* address = note->addressLabel();
  EXPECT_EQ(address->palette().color(QPalette::WindowText), tokens().color(QkColorRole::textPrimary));
  EXPECT_GE(address->width(), 300);  // not squeezed to break after "https://"
}

}  // namespace
}  // namespace qk
