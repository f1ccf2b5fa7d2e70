#include "account/account_option_tiles.h"

#include "../support/qt_wait.h"
#include "account_fixture.h"
#include "qk/v0/account.pb.h"
#include "qk_ui/components/qk_button.h"
#include "qk_ui/components/qk_details_card.h"
#include "qk_ui/components/qk_empty_state.h"
#include "qk_ui/components/qk_segmented.h"
#include "qk_ui/components/qk_tag.h"

namespace qk {
namespace {

using Phase = DemoOptionsState::Phase;

DemoOptionsValue sampleOptions() {
  v0::DemoOptions wire;
  auto add = [&](const char* id, const char* ccy, uint32_t lev, const char* warning) {
    auto* g = wire.add_groups();
    g->set_group_id(id);
    g->set_currency(ccy);
    g->set_leverage(lev);
    g->set_risk_warning(warning);
  };
  add("usd-100", "USD", 100, "");
  add("eur-200", "EUR", 200, "EUR accounts carry currency risk.");
  add("usd-500", "USD", 500, "");
  for (int64_t d : {100'000'000'000LL, 500'000'000'000LL, 1'000'000'000'000LL, 1'050'000'000'000LL})
    wire.add_deposits_e8(d);
  wire.add_countries("TW");
  wire.set_risk_warning("Trading on margin carries a high level of risk.");
  wire.set_terms_version("2024-01");
  return DemoOptionsValue::fromWire(wire);
}

class AccountOptionTilesTest : public test::AccountWindow {
 protected:
  AccountOptionTiles* build(const DemoOptionsValue& options, const QString& group,
                            std::optional<int64_t> deposit, bool wide = true, bool busy = false,
                            int width = 520) {
    AccountOptionTilesSpec spec;
    spec.state = {Phase::loaded, false, options};
    spec.groupId = group;
    spec.depositE8 = deposit;
    spec.wide = wide;
    spec.busy = busy;
    spec.onGroupChosen = [this](const QString& g) { groups << g; };
    spec.onDepositChosen = [this](int64_t d) { deposits << d; };
    spec.onRetry = [this] { ++retries; };
    return place(spec, width);
  }
  AccountOptionTiles* place(const AccountOptionTilesSpec& spec, int width = 520) {
    delete section;
    section = new AccountOptionTiles(spec, window.get());
    section->move(20, 20);
    section->show();
    test::pump();
    section->resize(width, section->hasHeightForWidth() ? section->heightForWidth(width)
                                                        : section->sizeHint().height());
    test::pump();
    return section;
  }
  // Lookups see only what shows: the parts of other states are hidden.
  template <typename T = QWidget>
  T* shown(const QString& name = {}) const {
    for (T* w : section->findChildren<T*>(name)) {
      if (w->isVisible()) return w;
    }
    return nullptr;
  }
  OptionTile* tile(const QString& name) const { return shown<OptionTile>(name); }
  QStringList selectedTiles() const {
    QStringList out;
    for (auto* t : section->findChildren<OptionTile*>()) {
      if (t->isSelected() && t->isVisible()) out << t->objectName();
    }
    out.sort();
    return out;
  }

  QPointer<AccountOptionTiles> section;
  QStringList groups;
  QList<int64_t> deposits;
  int retries = 0;
};

TEST(DepositLabelTest, DropsOnlyAWholeCentsEnding) {
  const struct {
    int64_t e8;
    const char* ccy;
    const char* label;
  } cases[] = {
      {1'000'000'000'000, "USD", "10,000"},
      {1'050'000'000'000, "USD", "10,500"},
      {123'456'000'000, "USD", "1,234.56"},
      {123'450'000'000, "USD", "1,234.50"},
      {100'000'000'000'000, "JPY", "1,000,000"},
  };
  for (const auto& c : cases) EXPECT_EQ(depositLabel(c.e8, c.ccy), c.label) << c.e8;
}

TEST(RiskWarningTest, GroupWarningWinsOverTheOptions) {
  DemoOptionsValue o;
  o.riskWarning = "general";
  EXPECT_EQ(riskWarningOf(o, {"g", "USD", 100, "own"}), "own");
  EXPECT_EQ(riskWarningOf(o, {"g", "USD", 100, ""}), "general");
  o.riskWarning.clear();
  EXPECT_EQ(riskWarningOf(o, {"g", "USD", 100, ""}), "");
}

TEST_F(AccountOptionTilesTest, LoadedOptionsPreselectTheChosenGroupAndDeposit) {
  build(sampleOptions(), "usd-500", 1'000'000'000'000);
  // USD first, EUR second; USD current: its two leverage tiles only.
  auto* seg = shown<QkSegmented>();
  ASSERT_NE(seg, nullptr);
  EXPECT_EQ(seg->keyAt(0), "signup-currency-USD");
  EXPECT_EQ(seg->keyAt(1), "signup-currency-EUR");
  EXPECT_EQ(seg->selected(), 0);
  EXPECT_TRUE(tile("signup-group-usd-100"));
  EXPECT_FALSE(tile("signup-group-eur-200"));
  EXPECT_EQ(tile("signup-group-usd-500")->label(), "1:500");
  EXPECT_EQ(selectedTiles(), (QStringList{"signup-deposit-1000000000000", "signup-group-usd-500"}));
  EXPECT_EQ(tile("signup-deposit-1000000000000")->label(), "10,000");
  EXPECT_EQ(tile("signup-deposit-1000000000000")->accessibleName(), "10,000.00 USD");
  auto* notice = shown<QkNoticeBox>("signup-risk-warning");
  ASSERT_NE(notice, nullptr);
  shoot(section, "signup-options-loaded-en");

  // Choosing EUR chooses the first EUR group.
  const QRectF eur = seg->segmentRects().at(1);
  QTest::mouseClick(seg, Qt::LeftButton, {}, eur.center().toPoint());
  EXPECT_EQ(groups, QStringList{"eur-200"});
  EXPECT_EQ(selectedTiles(), (QStringList{"signup-deposit-1000000000000", "signup-group-eur-200"}));
  EXPECT_EQ(shown<QkSegmented>()->selected(), 1);
}

TEST_F(AccountOptionTilesTest, OneCurrencyShowsNoCurrencyControl) {
  DemoOptionsValue o = sampleOptions();
  o.groups.removeAt(1);
  build(o, "usd-100", std::nullopt);
  EXPECT_EQ(shown<QkSegmented>(), nullptr);
  EXPECT_EQ(selectedTiles(), QStringList{"signup-group-usd-100"});  // no deposit chosen yet
}

TEST_F(AccountOptionTilesTest, UnofferedChoicesSelectNothingAndFocusEntersAtTheFirstTile) {
  build(sampleOptions(), "gone", 7);
  EXPECT_TRUE(selectedTiles().isEmpty());
  EXPECT_EQ(shown<QkSegmented>()->selected(), 0);  // first group's currency
  EXPECT_EQ(section->spec().groupId, "gone");

  auto* seg = shown<QWidget>("signup-currency");
  seg->setFocus(Qt::TabFocusReason);
  QTest::keyClick(seg, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), tile("signup-group-usd-100"));
  key(Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), tile("signup-deposit-100000000000"));
  EXPECT_TRUE(groups.isEmpty());
}

TEST_F(AccountOptionTilesTest, ArrowsMoveTheSelectionAndStopAtTheEnds) {
  build(sampleOptions(), "usd-100", 100'000'000'000);
  tile("signup-deposit-100000000000")->setFocus(Qt::TabFocusReason);
  key(Qt::Key_Left);  // first tile: nothing
  EXPECT_TRUE(deposits.isEmpty());
  key(Qt::Key_Right);
  EXPECT_EQ(deposits, QList<int64_t>{500'000'000'000});
  ASSERT_TRUE(test::waitFor([&] { return QApplication::focusWidget() == tile("signup-deposit-500000000000"); }));
  EXPECT_TRUE(tile("signup-deposit-500000000000")->isSelected());
  EXPECT_TRUE(tile("signup-deposit-500000000000")->isFocused());
  key(Qt::Key_Down);
  ASSERT_TRUE(test::waitFor([&] { return QApplication::focusWidget() == tile("signup-deposit-1000000000000"); }));
  key(Qt::Key_Right);
  ASSERT_TRUE(test::waitFor([&] { return QApplication::focusWidget() == tile("signup-deposit-1050000000000"); }));
  key(Qt::Key_Right);  // last tile: nothing
  test::pump(10);
  EXPECT_EQ(deposits.size(), 3);
  key(Qt::Key_Up);
  ASSERT_TRUE(test::waitFor([&] { return QApplication::focusWidget() == tile("signup-deposit-1000000000000"); }));
  key(Qt::Key_Space);
  EXPECT_EQ(deposits.last(), 1'000'000'000'000);

  // Leverage: Right from 1:100 selects 1:500.
  tile("signup-group-usd-100")->setFocus(Qt::TabFocusReason);
  key(Qt::Key_Right);
  EXPECT_EQ(groups, QStringList{"usd-500"});
  ASSERT_TRUE(test::waitFor([&] { return QApplication::focusWidget() == tile("signup-group-usd-500"); }));

  // The currency control: Right picks EUR, Right again stays.
  auto* seg = shown<QWidget>("signup-currency");
  seg->setFocus(Qt::TabFocusReason);
  EXPECT_EQ(shown<QkSegmented>()->selected(), 0);
  key(Qt::Key_Right);
  EXPECT_EQ(groups.last(), "eur-200");
  ASSERT_TRUE(test::waitFor([&] { return QApplication::focusWidget() == shown<QWidget>("signup-currency"); }));
  key(Qt::Key_Right);
  EXPECT_EQ(groups, (QStringList{"usd-500", "eur-200"}));
}

TEST_F(AccountOptionTilesTest, TapsChooseWithoutMovingFocus) {
  build(sampleOptions(), "usd-100", std::nullopt);
  QTest::mouseClick(tile("signup-deposit-500000000000"), Qt::LeftButton);
  EXPECT_EQ(deposits, QList<int64_t>{500'000'000'000});
  EXPECT_TRUE(tile("signup-deposit-500000000000")->isSelected());
  QTest::mouseClick(tile("signup-group-usd-500"), Qt::LeftButton);
  EXPECT_EQ(groups, QStringList{"usd-500"});
}

TEST_F(AccountOptionTilesTest, BusyFormTakesNoTapsAndNoFocus) {
  build(sampleOptions(), "usd-100", 100'000'000'000, true, true);
  for (auto* t : section->findChildren<OptionTile*>()) {
    EXPECT_FALSE(t->tappable());
    EXPECT_EQ(t->focusPolicy(), Qt::NoFocus);
  }
  EXPECT_EQ(shown<QWidget>("signup-currency")->focusPolicy(), Qt::NoFocus);
  QTest::mouseClick(tile("signup-deposit-500000000000"), Qt::LeftButton);
  auto* seg = shown<QkSegmented>();
  QTest::mouseClick(seg, Qt::LeftButton, {}, seg->segmentRects().at(1).center().toPoint());
  EXPECT_TRUE(deposits.isEmpty());
  EXPECT_TRUE(groups.isEmpty());
  shoot(section, "signup-options-busy-en");
}

TEST_F(AccountOptionTilesTest, NoDepositsBuildsAnEmptySet) {
  DemoOptionsValue o = sampleOptions();
  o.depositsE8.clear();
  build(o, "usd-100", std::nullopt);
  auto* set = section->findChild<ChoiceSet*>("signup-deposits");
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->count(), 0);
  EXPECT_TRUE(section->findChildren<OptionTile*>(QRegularExpression("^signup-deposit-")).isEmpty());
  tile("signup-group-usd-100")->setFocus(Qt::TabFocusReason);
  key(Qt::Key_Tab);
  EXPECT_FALSE(QApplication::focusWidget()->objectName().startsWith("signup-deposit-"));
}

TEST_F(AccountOptionTilesTest, RiskWarningFallsBackToTheOptions) {
  DemoOptionsValue o = sampleOptions();
  build(o, "eur-200", std::nullopt);
  auto text = [&] {
    auto* n = shown<QkNoticeBox>("signup-risk-warning");
    return n ? n->findChild<QkTextView*>()->plainText() : QString();
  };
  EXPECT_EQ(text(), "Risk warning. EUR accounts carry currency risk.");
  build(o, "usd-100", std::nullopt);
  EXPECT_EQ(text(), "Risk warning. Trading on margin carries a high level of risk.");
  o.riskWarning.clear();
  build(o, "usd-100", std::nullopt);
  EXPECT_EQ(shown<QkNoticeBox>(), nullptr);
}

TEST_F(AccountOptionTilesTest, GridFitsColumnsToTheWidestLabel) {
  DemoOptionsValue o = sampleOptions();
  o.depositsE8.clear();
  for (int i = 1; i <= 8; ++i) o.depositsE8.append(i * 100'000'000'000LL);
  build(o, "usd-100", std::nullopt, false, false, 400);
  auto* grid = section->findChild<ChoiceSet*>("signup-deposits")->findChild<TileGrid*>();
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->columns(), 3);  // narrow: at most 3
  const auto* a = tile("signup-deposit-100000000000");
  const auto* b = tile("signup-deposit-200000000000");
  const auto* d = tile("signup-deposit-400000000000");
  EXPECT_EQ(a->y(), b->y());
  EXPECT_EQ(d->y(), a->y() + a->height() + 8);
  EXPECT_EQ(d->x(), a->x());
  EXPECT_EQ(a->height(), 48);
  const auto* last = tile("signup-deposit-800000000000");
  EXPECT_EQ(last->width(), a->width());  // last row keeps the column width
  shoot(section, "signup-options-narrow-en");

  EXPECT_EQ(grid->columnsFor(grid->narrowestTile() - 1), 1);
  EXPECT_EQ(grid->columnsFor(2 * grid->narrowestTile() + 8), 2);
  build(o, "usd-100", std::nullopt, true, false, 900);
  EXPECT_EQ(section->findChild<ChoiceSet*>("signup-deposits")->findChild<TileGrid*>()->columns(), 5);
  EXPECT_EQ(tile("signup-deposit-100000000000")->height(), 40);
}

TEST_F(AccountOptionTilesTest, LoadingFailureAndEmptyStates) {
  AccountOptionTilesSpec spec;
  spec.onRetry = [this] { ++retries; };
  spec.state.phase = Phase::unavailable;
  place(spec);
  EXPECT_EQ(shown<QkFieldLabel>(), nullptr);

  spec.state.phase = Phase::loading;
  place(spec);
  auto* rows = shown<QkSkeletonRows>();
  ASSERT_NE(rows, nullptr);
  EXPECT_EQ(rows->rows(), 3);

  spec.state.phase = Phase::loadFailed;
  place(spec);
  auto* failed = shown<QkLoadFailed>();
  ASSERT_NE(failed, nullptr);
  QTest::mouseClick(failed->retryButton(), Qt::LeftButton);
  EXPECT_EQ(retries, 1);
  auto texts = [&] {
    QStringList out;
    for (auto* t : section->findChildren<QkTextView*>())
      if (t->isVisible()) out << t->plainText();
    for (auto* t : section->findChildren<QkTag*>())
      if (t->isVisible()) out << t->shownText();
    return out;
  };
  EXPECT_TRUE(texts().contains("Couldn't load account types"));
  spec.state.notVerified = true;
  useChinese();
  place(spec);
  EXPECT_TRUE(texts().contains(QString::fromUtf8("無法驗證伺服器。")));
  EXPECT_TRUE(texts().contains(QString::fromUtf8("最高槓桿")));
  shoot(section, "signup-options-not-verified-zh");

  spec.state = {Phase::loaded, false, {}};
  place(spec);
  EXPECT_NE(shown<QkEmptyState>(), nullptr);
  EXPECT_TRUE(texts().contains(QString::fromUtf8("目前沒有提供模擬帳戶。")));
}

}  // namespace
}  // namespace qk
