/*
 * Covers the path of licence texts from registered sources through LicenseRegistry to the page
 * that lists them. Sources are callbacks that run when entries are asked for, and a page groups
 * the entries by package name. The registry is shared by the whole process, so the fixture empties
 * it around each test.
 */
#include <QLabel>
#include <QPlainTextEdit>

#include "../components/kit_fixture.h"
#include "qk_ui/components/qk_icon_button.h"
#include "qk_ui/components/qk_routes.h"
#include "qk_ui/legal/license_dialog.h"
#include "qk_ui/legal/license_registry.h"
#include "support/qt_wait.h"

namespace qk {
namespace {

// The registry is reset on both sides: before, so that sources from elsewhere don't shift the
// counts and indexes, and after, so that callbacks capturing a test's locals don't outlive them.
class LicenseTest : public test::KitWindow {
 protected:
  void SetUp() override {
    test::KitWindow::SetUp();
    LicenseRegistry::reset();
  }
  void TearDown() override {
    LicenseRegistry::reset();
    test::KitWindow::TearDown();
  }
};

TEST_F(LicenseTest, BundledLicencesLoadLazilyFromTheAssets) {
  int reads = 0;
  // Registered first, so its entry comes at index 0 and the bundled ones follow. The counter shows
  // when the callback runs.
  LicenseRegistry::addSource([&] {
    ++reads;
    return QList<LicenseEntry>{{{"Extra"}, "First paragraph.\n\nSecond\nline.\n"}};
  });
  registerBundledLicenses();
  registerBundledLicenses();  // once only
  // One source from this test plus one per bundled licence; a second registration that added
  // anything would break the sum.
  EXPECT_EQ(LicenseRegistry::sourceCount(), 1 + int(bundledLicenses().size()));
  EXPECT_EQ(reads, 0);  // nothing read until asked
  const QList<LicenseEntry> entries = LicenseRegistry::entries();
  EXPECT_EQ(reads, 1);
  // One entry from this test and ten bundled ones. They carry only nine package names, as
  // packages() names a component once, at its first appearance, even if it has several texts.
  ASSERT_EQ(entries.size(), 11);
  // A blank line separates paragraphs, a single line break stays inside its paragraph, and the
  // final line break is dropped.
  EXPECT_EQ(entries[0].paragraphs(), (QStringList{"First paragraph.", "Second\nline."}));
  EXPECT_EQ(LicenseRegistry::packages(),
            (QStringList{"Extra", "KLineChart", "TradingView Lightweight Charts", "Inter",
                         "JetBrains Mono", "IBM Plex Mono", "Roboto Mono", "Source Code Pro",
                         "QR Code generator"}));
  // The shared notice shows once under each chart engine.
  EXPECT_EQ(entries[2].packages, QStringList{"KLineChart"});
  EXPECT_EQ(entries[4].packages, QStringList{"TradingView Lightweight Charts"});
  EXPECT_EQ(entries[2].text, entries[4].text);
  // Indexes 5 to 9 are the five fonts, from Inter to Source Code Pro.
  for (int i = 5; i < 10; ++i) {
    EXPECT_TRUE(entries[i].text.contains("SIL OPEN FONT LICENSE", Qt::CaseInsensitive))
        << entries[i].packages.join(",").toStdString();
  }
  // The QR code library's MIT text ships as a resource too.
  EXPECT_EQ(entries[10].packages, QStringList{"QR Code generator"});
  EXPECT_TRUE(entries[10].text.contains("Project Nayuki"));
  EXPECT_TRUE(entries[10].text.contains("Permission is hereby granted"));
}

// A text that can't be loaded still gives an entry, with a sentence naming the asset path in place
// of the licence. The component therefore stays listed and the gap is visible.
TEST_F(LicenseTest, MissingAssetGivesTheMissingSentence) {
  EXPECT_EQ(bundledLicenseMissingText("assets/x/LICENSE"),
            "The licence text for this component could not be loaded (assets/x/LICENSE).");
  // One notice file under two components, as the chart engines share theirs.
  const BundledLicense a{{"KLineChart"}, "assets/chart/klinechart/NOTICE"};
  const BundledLicense b{{"TradingView Lightweight Charts"}, "assets/chart/klinechart/NOTICE"};
  LicenseRegistry::addSource(bundledLicenseSource(a));
  LicenseRegistry::addSource(bundledLicenseSource(b));
  const QList<LicenseEntry> e = LicenseRegistry::entries();
  ASSERT_EQ(e.size(), 2);
  EXPECT_EQ(e[0].packages, QStringList{"KLineChart"});
  EXPECT_EQ(e[1].packages, QStringList{"TradingView Lightweight Charts"});
  EXPECT_EQ(e[0].text, bundledLicenseMissingText("assets/chart/klinechart/NOTICE"));
  EXPECT_EQ(e[0].text, e[1].text);
}

// Eight bundled packages take rows 0 to 7, so the entry added afterwards supplies rows 8 and 9. It
// has two package names and one text, and each name gets a row of its own.
TEST_F(LicenseTest, DialogListsTheRegisteredTexts) {
  registerBundledLicenses();
  LicenseRegistry::addSource([] {
    return QList<LicenseEntry>{{{"Shared A", "Shared B"}, "Shared text <b>not bold</b>."}};
  });
  window->resize(900, 700);
  QkRoute* route = showQkLicenses(window.get(), "Licences", "Close");
  ASSERT_NE(route, nullptr);
  auto* page = route->findChild<QkLicensePage*>("licence-page");
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->packages(),
            (QStringList{"KLineChart", "TradingView Lightweight Charts", "Inter", "JetBrains Mono",
                         "IBM Plex Mono", "Roboto Mono", "Source Code Pro", "QR Code generator",
                         "Shared A", "Shared B"}));
  EXPECT_EQ(page->current(), 0);
  // Row 2 is Inter, whose text is the font licence.
  QTest::mouseClick(page, Qt::LeftButton, {}, page->packageRect(2).center());
  EXPECT_TRUE(page->shownText().contains("SIL OPEN FONT LICENSE", Qt::CaseInsensitive));
  test::waitFor([&] { return page->isVisible() && page->width() > 0; });
  // A click on a package shows its text, as plain text.
  QTest::mouseClick(page, Qt::LeftButton, {}, page->packageRect(8).center());
  EXPECT_EQ(page->current(), 8);
  // The tags come back unchanged, which shows that the text was not read as HTML.
  EXPECT_EQ(page->shownText(), "Shared text <b>not bold</b>.");
  QTest::keyClick(page, Qt::Key_Up);
  EXPECT_EQ(page->current(), 7);
  // Close from inside.
  auto* close = page->findChild<QkIconButton*>("licence-close");
  ASSERT_NE(close, nullptr);
  EXPECT_EQ(close->accessibleName(), "Close");
  QTest::mouseClick(close, Qt::LeftButton);
  // Closing is checked as a state of the route, so the test doesn't depend on when the route is
  // removed.
  EXPECT_TRUE(route->isClosing());
}

// Two entries share one long name and a third is short, so the page has two rows: row 0 with both
// texts and row 1 with "Short text.".
TEST_F(LicenseTest, FullPageWrapsLongNamesAndKeepsTheSeparatorOnOneLine) {
  LicenseRegistry::addSource([] {
    return QList<LicenseEntry>{{{"A component whose name is far longer than the list is wide"}, "First text."},
                               {{"A component whose name is far longer than the list is wide"}, "Second text."},
                               {{"Short"}, "Short text."}};
  });
  window->resize(720, 520);
  int closed = 0;
  auto* page = new QkLicensePage("Licences", "Close", window.get());
  // Shown this way the page has no route around it; its close button runs the given callback
  // instead.
  page->showAsFullPage([&] { ++closed; });
  page->setGeometry(window->rect());
  page->show();
  test::pump(5);
  // The long name takes two rows of text, the next entry starts below it.
  EXPECT_GT(page->packageRect(0).height(), page->packageRect(1).height());
  // QRect's bottom() is the last row of pixels inside, so adding 1 means that the rows touch
  // without a gap or an overlap.
  EXPECT_EQ(page->packageRect(1).top(), page->packageRect(0).bottom() + 1);
  // Two texts of one component: the rule between them fits the text's width.
  EXPECT_EQ(page->shownText(), "First text.\n\n" + QkLicensePage::separator() + "\n\nSecond text.");
  // If the separator were as wide as the viewport or wider, it could wrap and look like two rules.
  EXPECT_LT(QFontMetricsF(page->textView()->font()).horizontalAdvance(QkLicensePage::separator()),
            page->textView()->viewport()->width());
  test::checkedGrab(page).save(test::screenshotDir() + "/licence-page-long-names-dark.png");
  QTest::mouseClick(page->findChild<QkIconButton*>("licence-close"), Qt::LeftButton);
  EXPECT_EQ(closed, 1);
}

}  // namespace
}  // namespace qk
