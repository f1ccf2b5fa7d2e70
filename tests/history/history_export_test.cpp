/*
 * Checks the history CSV exports from single cells up to the file on disk. The first tests call
 * the builders directly with hand-made rows and compare the text exactly. HistoryExportTest then
 * runs the exporters, which fetch pages through ConnectionHistoryApi from the scripted gateway and
 * compare their own sums with the gateway's totals, and after that the sink that writes the bytes
 * to a path given by the fixture's panel. The last test opens a real QFileDialog. Coroutines
 * report into a Running object, which is read once its done flag is set.
 */
#include "history/history_export.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFile>
#include <QStandardPaths>

#include "history/history_fixture.h"

namespace qk {
namespace {

using test::GatewayHistory;
using test::deal;
using test::ledger;
using test::position;
using Reply = GatewayHistory::Reply;

constexpr int64_t kT = 1'717'423'509'120'000LL;  // 2024-06-03T14:05:09.120Z

// Gives the decimals of a price: 108'512 with 5 digits is written as 1.08512. A symbol that is not
// listed yields nullopt, and its price cell stays empty rather than showing a wrongly scaled
// number.
DigitsOf listed() {
  return [](const QString& s) -> std::optional<int> {
    if (s == QLatin1String("EURUSD")) return 5;
    if (s == QLatin1String("USDJPY")) return 3;
    return std::nullopt;
  };
}

TEST(HistoryCsvTest, DealsFileFieldByField) {
  // Volumes count 10'000 to the lot, so 12'500 is 1.25, and money is in units of 1e-8, so
  // -70'000'000 is -0.70. The extra 450 us of deal 102 force six decimals of a second; whole
  // milliseconds print three. Deal 103 covers an unset side, an unlisted symbol and a name that
  // needs quotes.
  std::vector<v0::DealRow> rows{
      deal(101, "EURUSD", v0::SIDE_BUY, "in", 1000, 108'512, kT, 0, -70'000'000),
      deal(102, "EURUSD", v0::SIDE_SELL, "out", 12'500, -5, kT + 450, 123'450'000'000LL, -70'000'000, -1'234'567),
      deal(103, "XYZ,1", v0::SIDE_UNSPECIFIED, "odd", 10'000, 7, kT + 1'000'000, 0),
  };
  EXPECT_EQ(buildHistoryCsv(rows, QStringLiteral("USD"), listed()).toStdString(),
            "Time (UTC),Deal,Symbol,Type,Direction,Volume,Price,Commission (USD),Swap (USD),Profit (USD)\r\n"
            "2024-06-03T14:05:09.120Z,101,EURUSD,buy,in,0.10,1.08512,-0.70,0.00,0.00\r\n"
            "2024-06-03T14:05:09.120450Z,102,EURUSD,sell,out,1.25,-0.00005,-0.70,-0.01,1234.50\r\n"
            "2024-06-03T14:05:10.120Z,103,\"XYZ,1\",,odd,1.00,,0.00,0.00,0.00\r\n");
  // A JPY account has no decimals; the header is the same in every language.
  std::vector<v0::DealRow> jpy{deal(7, "USDJPY", v0::SIDE_BUY, "in", 125, 157'200, kT, -150'000'000'000LL)};
  // -150'000'000'000 in units of 1e-8 is -1500, without decimals for JPY. The volume 125 needs
  // four decimals, 0.0125, where the fuller lots above stop at two.
  EXPECT_EQ(buildHistoryCsv(jpy, QStringLiteral("JPY"), listed()).toStdString(),
            "Time (UTC),Deal,Symbol,Type,Direction,Volume,Price,Commission (JPY),Swap (JPY),Profit (JPY)\r\n"
            "2024-06-03T14:05:09.120Z,7,USDJPY,buy,in,0.0125,157.200,0,0,-1500\r\n");
  // No rows still give the header. Field 7, counted from zero, is the commission title; the quote
  // in the currency makes the whole cell quoted and the quote itself doubled.
  EXPECT_EQ(QString::fromUtf8(buildHistoryCsv({}, QStringLiteral("A\"B"), listed())).section(u',', 7, 7),
            "\"Commission (A\"\"B)\"");
}

TEST(HistoryCsvTest, PositionsFileHasAPositionLineAndOneLinePerClose) {
  std::vector<v0::PositionRow> rows{
      position(500, "EURUSD", v0::SIDE_BUY,
               {deal(1, "EURUSD", v0::SIDE_BUY, "in", 20'000, 108'000, kT),
                deal(2, "EURUSD", v0::SIDE_SELL, "out", 10'000, 108'100, kT + 60'000'000, 1'000'000'000LL),
                deal(3, "EURUSD", v0::SIDE_SELL, "out", 10'000, 108'200, kT + 120'000'000, 2'000'000'000LL)}),
      // No "in" deal, no close time, partly open, symbol not listed.
      position(501, "XAUUSD", v0::SIDE_SELL, {}, 5'000),
  };
  // With no deals to read from, the opening data come from the row's own fields. The open price is
  // set here and yet its cell is empty, because XAUUSD has no known digits. The 5'000 still open
  // prints as 0.50 in the last column.
  rows[1].set_volume(10'000);
  rows[1].set_open_ts_us(kT);
  rows[1].set_open_price(235'000);
  // The position line carries the opening deal's id, the time and price of the last close, and the
  // net of both closes, 10.00 + 20.00 = 30.00. Close lines leave the opening cells and the last
  // column empty.
  EXPECT_EQ(buildPositionsCsv(rows, QStringLiteral("USD"), listed()).toStdString(),
            "Row,Position,Deal,Symbol,Type,Volume,Opened (UTC),Open price,Closed (UTC),Close price,Commission (USD),"
            "Swap (USD),Net P/L (USD),Still open\r\n"
            "position,500,1,EURUSD,buy,2.00,2024-06-03T14:05:09.120Z,1.08000,2024-06-03T14:07:09.120Z,1.08200,0.00,"
            "0.00,30.00,0.00\r\n"
            "close,500,2,EURUSD,sell,1.00,,,2024-06-03T14:06:09.120Z,1.08100,0.00,0.00,10.00,\r\n"
            "close,500,3,EURUSD,sell,1.00,,,2024-06-03T14:07:09.120Z,1.08200,0.00,0.00,20.00,\r\n"
            "position,501,,XAUUSD,sell,1.00,2024-06-03T14:05:09.120Z,,,,0.00,0.00,0.00,0.50\r\n");
}

TEST(HistoryCsvTest, MoneyFileTrimsNotesAndQuotes) {
  std::vector<v0::LedgerRow> rows{
      ledger(1, "deposit", 150'000'000'000LL, 150'000'000'000LL, kT, "Bank transfer, ref \"4471\""),
      ledger(2, "fee", -123'450'000, -1'234'500'000, kT, "   "),  // -12.345 rounds half to even
      ledger(3, "withdrawal", -5, 0, kT, "line\nbreak", 2'500'000'000LL),
  };
  // -1.2345 becomes -1.23 and the tie -12.345 goes to the even -12.34. An amount of -5 rounds to
  // zero and is written as 0.00, without a minus sign. A note of blanks gives an empty cell, and a
  // line break inside a note is kept within quotes.
  EXPECT_EQ(buildMoneyCsv(rows, QStringLiteral("USD")).toStdString(),
            "Time (UTC),Type,Amount,Balance after,Credit after,Currency,Note\r\n"
            "2024-06-03T14:05:09.120Z,deposit,1500.00,1500.00,0.00,USD,\"Bank transfer, ref \"\"4471\"\"\"\r\n"
            "2024-06-03T14:05:09.120Z,fee,-1.23,-12.34,0.00,USD,\r\n"
            "2024-06-03T14:05:09.120Z,withdrawal,0.00,0.00,25.00,USD,\"line\nbreak\"\r\n");
}

TEST(HistoryCsvTest, OutsideTextThatLooksLikeAFormulaIsDefused) {
  // Every text column of outside origin, each first character that a
  // spreadsheet reads as a formula; numbers stay as they are.
  for (const char* lead : {"=", "+", "-", "@", "\t", "\r"}) {
    const std::string t = std::string(lead) + "1+1";
    // The apostrophe goes in front before the cell is quoted, so any quotes enclose it: the order
    // matters for a lead such as a carriage return.
    const QString expected = csvField(QStringLiteral("'") + QString::fromStdString(t));
    std::vector<v0::DealRow> deals{deal(1, t.c_str(), v0::SIDE_BUY, t.c_str(), 1000, -5, kT, -100'000'000)};
    const QStringList dealLine = QString::fromUtf8(buildHistoryCsv(deals, QStringLiteral("USD"), listed())).split(QStringLiteral("\r\n"))[1].split(u',');
    if (dealLine.size() == 10) {
      EXPECT_EQ(dealLine[2], expected) << lead;
      EXPECT_EQ(dealLine[4], expected) << lead;
      // The profit also starts with a minus sign but is a number made by the builder, so it gets
      // no apostrophe and can still be summed.
      EXPECT_EQ(dealLine[9], "-1.00");
    } else {
      EXPECT_TRUE(QString::fromUtf8(buildHistoryCsv(deals, QStringLiteral("USD"), listed())).contains(expected)) << int(lead[0]);
    }
    std::vector<v0::LedgerRow> money{ledger(1, t.c_str(), -100'000'000, 0, kT, ("  " + t).c_str())};
    const QString csv = QString::fromUtf8(buildMoneyCsv(money, QString::fromStdString(t)));
    // Type, currency and note each hold the text, which makes three. A leading tab or carriage
    // return is white space, so trimming removes it from the note, leaving a harmless 1+1 there
    // and only two marked cells.
    EXPECT_EQ(csv.count(expected), lead[0] == '\t' || lead[0] == '\r' ? 2 : 3) << int(lead[0]);
    std::vector<v0::PositionRow> positions{position(9, t.c_str(), v0::SIDE_BUY, {deal(1, t.c_str(), v0::SIDE_BUY, "in", 1000, 1, kT)})};
    // The commas on both sides make sure that the expected text is the whole cell and not a part
    // of a longer one.
    EXPECT_TRUE(QString::fromUtf8(buildPositionsCsv(positions, QStringLiteral("USD"), listed())).contains(u',' + expected + u',')) << int(lead[0]);
  }
  // The note is trimmed before it is looked at; a blank note stays empty.
  EXPECT_TRUE(buildMoneyCsv({ledger(1, "fee", 0, 0, kT, "  =1+1")}, QStringLiteral("USD")).endsWith(",USD,'=1+1\r\n"));
  // A note is text even when it reads as a number, so -5 is marked here, unlike an amount.
  EXPECT_TRUE(buildMoneyCsv({ledger(1, "fee", 0, 0, kT, "-5")}, QStringLiteral("USD")).endsWith(",USD,'-5\r\n"));
  EXPECT_TRUE(buildMoneyCsv({ledger(1, "fee", 0, 0, kT, "  ")}, QStringLiteral("USD")).endsWith(",USD,\r\n"));
  // Text beyond ASCII is written as its UTF-8 bytes, without a byte-order mark.
  const QByteArray note = buildMoneyCsv({ledger(1, "fee", 0, 0, kT, "入金 €5, \"ok\"")}, QStringLiteral("USD"));
  // A byte-order mark would stand before the header and make this fail.
  EXPECT_TRUE(note.startsWith("Time (UTC),"));
  EXPECT_TRUE(note.endsWith(",USD,\"入金 €5, \"\"ok\"\"\"\r\n")) << note.toStdString();
}

TEST(HistoryCsvTest, FileNamesNameTheViewSymbolAndUtcDates) {
  // The end lies nine days of 86'400'000'000 us after the start, which turns 3 June into 12 June.
  const HistoryRange r{kT, kT + 9 * 86'400'000'000LL};
  EXPECT_EQ(historyFileName(r, HistoryView::money, QStringLiteral("EURUSD")), "money_20240603-20240612.csv");
  EXPECT_EQ(historyFileName(r, HistoryView::positions, QStringLiteral("EURUSD")), "positions_EURUSD_20240603-20240612.csv");
  EXPECT_EQ(historyFileName(r, HistoryView::deals, QString()), "history_20240603-20240612.csv");
  // Slashes and the space turn into hyphens while dots stay, so the symbol cannot add a folder to
  // the name. The money file above leaves the symbol out even when one is given.
  EXPECT_EQ(historyFileName(r, HistoryView::deals, QStringLiteral("../EUR/USD 1")), "history_..-EUR-USD-1_20240603-20240612.csv");
}

class HistoryExportTest : public test::HistoryFixture {
 protected:
  // Awaits an export and returns either its result or the ExportException it threw, so a test can
  // look at both in the same way. Other exception types pass through and fail the test.
  template <typename T>
  std::variant<HistoryExport, ExportException> run(QCoro::Task<T> task) {
    auto out = std::make_shared<test::Running<HistoryExport>>();
    test::runInto(std::move(task), out);
    EXPECT_TRUE(test::waitFor([&] { return out->done; }));
    if (out->value) return *out->value;
    try {
      std::rethrow_exception(out->error);
    } catch (const ExportException& e) {
      return e;
    }
    return ExportException(ExportFailure::paging);
  }
  // Dereferences conn, so the connection must have been made before this is called.
  std::shared_ptr<HistoryApi> api() { return std::make_shared<ConnectionHistoryApi>(*conn); }
};

TEST_F(HistoryExportTest, PagesThroughTheWholePeriodAndChecksTheTotals) {
  connected();
  for (uint64_t i = 1; i <= 1234; ++i) {
    // 1234 deals at 500 a page take three requests: 500, 500 and 234. The file has one line more
    // than deals, for the header.
    book().looseDeals.push_back(deal(i, "EURUSD", v0::SIDE_BUY, "in", 1000, 108'000, kT + int64_t(i), 100, -7));
  }
  auto got = run(exportHistoryCsv(api(), QStringLiteral("USD"), listed(), kT, QString(), kT + 10'000));
  ASSERT_TRUE(std::holds_alternative<HistoryExport>(got));
  EXPECT_EQ(std::get<HistoryExport>(got).count, 1234);
  EXPECT_EQ(std::get<HistoryExport>(got).csv.count("\r\n"), 1235);
  ASSERT_EQ(requests(), 3);
  for (const auto& r : history->requests) EXPECT_EQ(r.limit(), 500u);

  // The history changed between pages: totals no longer match.
  history->scripts = {{Reply::byRules}, {Reply::byRules}, {Reply::wrongTotals}};
  // Two pages follow the book and only the third reports other totals, so the export must fail
  // even though all rows have arrived.
  got = run(exportHistoryCsv(api(), QStringLiteral("USD"), listed(), kT, QString(), kT + 10'000));
  ASSERT_TRUE(std::holds_alternative<ExportException>(got));
  EXPECT_EQ(std::get<ExportException>(got).kind(), ExportFailure::inconsistent);

  // A page whose cursor repeats the one sent ends the run.
  history->scripts = {{Reply::repeatCursor}, {Reply::repeatCursor}};
  // The second answer hands back the cursor just used. Without a stop there, the exporter would
  // ask for the same page again and again.
  got = run(exportHistoryCsv(api(), QStringLiteral("USD"), listed(), kT, QString(), kT + 10'000));
  ASSERT_TRUE(std::holds_alternative<ExportException>(got));
  EXPECT_EQ(std::get<ExportException>(got).toString(),
            "ExportException(ExportFailure.paging, HistoryFailure.unavailable)");

  // A failed page.
  history->scripts = {{Reply::error, v0::ERROR_CODE_INTERNAL}};
  got = run(exportHistoryCsv(api(), QStringLiteral("USD"), listed(), kT, QString(), kT + 10'000));
  ASSERT_TRUE(std::holds_alternative<ExportException>(got));
  // The page's own failure is kept inside the export's exception, so the caller can still tell why
  // the page failed.
  EXPECT_EQ(std::get<ExportException>(got).failure(), HistoryFailure::unavailable);
}

TEST_F(HistoryExportTest, PositionTotalsCountOnlyDealsInsideTheRange) {
  connected();
  // Opened before the range, closed inside it.
  book().positions.push_back(position(77, "EURUSD", v0::SIDE_BUY,
                                      {deal(1, "EURUSD", v0::SIDE_BUY, "in", 1000, 108'000, kT - 1000, 0, -700),
                                       deal(2, "EURUSD", v0::SIDE_SELL, "out", 1000, 108'100, kT + 10, 5000, -700)}));
  // The opening deal lies 1000 us before the range, so its commission of -700 must stay out of the
  // sums: they are 5000 profit and -700 commission, not -1400. The count is of positions, while
  // the closing deal has its own line in the file.
  auto got = run(exportPositionsCsv(api(), QStringLiteral("USD"), listed(), kT, QString(), kT + 100));
  ASSERT_TRUE(std::holds_alternative<HistoryExport>(got));
  EXPECT_EQ(std::get<HistoryExport>(got).count, 1);
  EXPECT_EQ(std::get<HistoryExport>(got).csv.count("close,77,2,"), 1);
  // Sums that overflow never agree.
  book().positions.clear();
  // The true sum, INT64_MAX + 2 - 3, would fit again, but the running sum passes the limit at the
  // second deal. The overflow must therefore be noticed at each addition; comparing only the end
  // results could find them equal.
  book().looseDeals = {deal(1, "EURUSD", v0::SIDE_BUY, "in", 1, 1, kT, INT64_MAX),
                       deal(2, "EURUSD", v0::SIDE_BUY, "in", 1, 1, kT + 1, 2),
                       deal(3, "EURUSD", v0::SIDE_BUY, "in", 1, 1, kT + 2, -3)};
  history->scripts = {{Reply::byRules}};
  got = run(exportHistoryCsv(api(), QStringLiteral("USD"), listed(), kT, QString(), kT + 100));
  // The gateway's own sum wraps to INT64_MAX - 1; ours overflows and refuses.
  ASSERT_TRUE(std::holds_alternative<ExportException>(got));
  EXPECT_EQ(std::get<ExportException>(got).kind(), ExportFailure::inconsistent);
  // Money: deposits and withdrawals are checked by their exact type.
  book().looseDeals.clear();
  // "Deposit" with a capital letter belongs to neither sum, so deposits are 500 and not 507. The
  // row is exported all the same, which makes three.
  book().ledger = {ledger(1, "deposit", 500, 500, kT), ledger(2, "withdrawal", -200, 300, kT + 1),
                   ledger(3, "Deposit", 7, 307, kT + 2)};
  got = run(exportMoneyCsv(api(), QStringLiteral("USD"), kT, kT + 100));
  ASSERT_TRUE(std::holds_alternative<HistoryExport>(got));
  EXPECT_EQ(std::get<HistoryExport>(got).count, 3);
}

TEST_F(HistoryExportTest, TheSinkWritesInPlaceOrNothing) {
  PlatformExportSink sink(PlatformExportSink::csvType(), panel);
  const QString target = panel->folder.filePath(QStringLiteral("history.csv"));
  {
    // The old content is longer than the new, so a tail left behind would show in the comparison.
    // The block closes the file, and so flushes it, before the sink replaces it.
    QFile old(target);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("an earlier, longer file that must be replaced whole");
  }
  auto out = std::make_shared<test::Running<ExportDelivery>>();
  test::runInto(sink.deliver(statementBytes(QStringLiteral("a,b\r\n€\r\n")), QStringLiteral("history.csv")), out);
  ASSERT_TRUE(test::waitFor([&] { return out->done; }));
  EXPECT_EQ(out->value->outcome, ExportOutcome::saved);
  EXPECT_EQ(out->value->fileName, QStringLiteral("history.csv"));
  QFile written(target);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  EXPECT_EQ(written.readAll(), QByteArray("a,b\r\n\xE2\x82\xAC\r\n"));
  // The folder holds the target alone: no temporary file may remain after the save.
  EXPECT_EQ(QDir(panel->folder.path()).entryList(QDir::Files), QStringList{QStringLiteral("history.csv")});
  EXPECT_EQ(panel->types.back().extensions, QStringList{QStringLiteral("csv")});
  EXPECT_EQ(panel->types.back().mimeTypes, QStringList{QStringLiteral("text/csv")});

  // Cancelled: nothing written.
  panel->cancel = true;
  // Each delivery needs a fresh Running object; the previous one is already done, and waiting on
  // it would return at once with the old result.
  out = std::make_shared<test::Running<ExportDelivery>>();
  test::runInto(sink.deliver(QByteArray("x"), QStringLiteral("other.csv")), out);
  ASSERT_TRUE(test::waitFor([&] { return out->done; }));
  EXPECT_EQ(out->value->outcome, ExportOutcome::cancelled);
  EXPECT_FALSE(QFile::exists(panel->folder.filePath(QStringLiteral("other.csv"))));

  // A path that cannot be written is an error, and leaves no file.
  panel->cancel = false;
  // The folders in this path do not exist, so the file cannot be opened.
  panel->answer = panel->folder.filePath(QStringLiteral("missing/folder/x.csv"));
  out = std::make_shared<test::Running<ExportDelivery>>();
  test::runInto(sink.deliver(QByteArray("x"), QStringLiteral("x.csv")), out);
  ASSERT_TRUE(test::waitFor([&] { return out->done; }));
  EXPECT_TRUE(out->error);
  // Folders are listed too, so that a "missing" folder created along the way would be noticed.
  EXPECT_EQ(QDir(panel->folder.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot),
            QStringList{QStringLiteral("history.csv")});
}

}  // namespace
}  // namespace qk

namespace qk {
namespace {

TEST(QtSavePanelTest, AnswersTheChosenPathOrNothing) {
  QTemporaryDir dir;
  for (const bool accept : {true, false}) {
    QtSavePanel panel;
    auto out = std::make_shared<test::Running<std::optional<QString>>>();
    test::runInto(panel.choosePath(QStringLiteral("history.csv"), PlatformExportSink::csvType()), out);
    QFileDialog* dialog = nullptr;
    // choosePath() gives no handle to its dialog, so the test looks for a visible QFileDialog
    // among the top-level widgets until one appears.
    ASSERT_TRUE(test::waitFor([&] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) dialog = d;
      return dialog != nullptr;
    }));
    EXPECT_EQ(dialog->defaultSuffix(), "csv");
    // It opens in the user's documents folder, not the working folder.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    EXPECT_EQ(dialog->directory().absolutePath(), QDir(documents).absolutePath());
    EXPECT_NE(dialog->directory().absolutePath(), QDir::currentPath());
    if (accept) {
      dialog->setDirectory(dir.path());
      dialog->selectFile(dir.filePath(QStringLiteral("chosen.csv")));
      // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so the
      // file dialog's own version still runs.
      static_cast<QDialog*>(dialog)->accept();
    } else {
      dialog->reject();
    }
    ASSERT_TRUE(test::waitFor([&] { return out->done; }));
    // Both rounds must produce a value: rejecting the dialog is an answer, an empty inner
    // optional, and not an error.
    ASSERT_TRUE(out->value);
    if (accept) EXPECT_EQ(out->value->value_or(QString()), dir.filePath(QStringLiteral("chosen.csv")));
    else EXPECT_FALSE(out->value->has_value());
  }
}

}  // namespace
}  // namespace qk
