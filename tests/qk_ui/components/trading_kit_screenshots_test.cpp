// Renders the kit's trading parts (ticket, tiles, symbol information, the
// toolbox table, price cells) in both themes for people to look at.
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "kit_fixture.h"
#include "legal/external_links.h"
#include "qk_ui/components/qk_price_cell.h"
#include "qk_ui/components/qk_symbol_info.h"
#include "qk_ui/components/ticket_parts.h"
#include "qk_ui/components/toolbox_table.h"
#include "qk_ui/components/trade_buttons.h"
#include "support/qt_wait.h"
#include "support/screen_check.h"

namespace qk {
namespace {

// Each TEST_P here runs once per theme listed at the end. A test sets the theme first, then fills
// a panel through its layout, fixes the size, shows it and saves it; the image has the size the
// widget has at that moment.
class TradingKitScreenshots : public test::KitWindow,
                              public ::testing::WithParamInterface<QkThemeMode> {
 protected:
  // Goes into the file name, so the light and dark runs do not overwrite each other, as in
  // kit-order-ticket-dark.png.
  QString mode() const { return GetParam() == QkThemeMode::dark ? "dark" : "light"; }
  // Returns void because gtest's fatal assertions require it. A failed write ends this helper but
  // not the calling test, so a test that saves twice still reaches its second image.
  void save(QWidget* w, const QString& name) {
    test::pump();
    const QImage img = test::checkedGrab(w);
    const QString path = test::screenshotDir() + "/kit-" + name + "-" + mode() + ".png";
    ASSERT_TRUE(img.save(path)) << path.toStdString();
  }
  // The width is fixed and the height stays free, so adjustSize can fit the panel to its content.
  // A plain child widget paints no background of its own, hence the auto fill.
  QWidget* panel(int width) {
    auto* p = new QWidget(window.get());
    p->setAutoFillBackground(true);
    p->setFixedWidth(width);
    auto* l = new QVBoxLayout(p);
    l->setContentsMargins(0, 0, 0, 12);
    l->setSpacing(0);
    return p;
  }
  // The box has no parent yet; adding it to a panel's layout gives it one. Until then nothing owns
  // it, so the result must go into a layout. The widget passed in becomes a child of the box.
  QWidget* padded(QWidget* w, int left = 18, int right = 18, int top = 0) {
    auto* box = new QWidget();
    auto* l = new QVBoxLayout(box);
    l->setContentsMargins(left, top, right, 0);
    l->addWidget(w);
    return box;
  }
};

TEST_P(TradingKitScreenshots, OrderTicket) {
  controller.set(GetParam());
  window->resize(900, 900);
  QWidget* p = panel(380);
  // The cast is unchecked and holds because panel() installs a QVBoxLayout.
  auto* l = static_cast<QVBoxLayout*>(p->layout());

  auto* header = new QkTicketHeader();
  header->setFields({"EURUSD", "Change symbol,", [] {}, "ticket-close", "Euro vs US Dollar · Market",
                     "Close ticket", "Symbol details", [] {}, [] {}});
  l->addWidget(header);

  auto* tiles = new QWidget();
  auto* tl = new QHBoxLayout(tiles);
  tl->setContentsMargins(14, 6, 14, 6);
  tl->setSpacing(4);
  const TradeButtonMetrics& m = TradeButtonMetrics::regular();
  // Captures m by reference, which is fine as long as the lambda is used inside this test. The
  // tile is created without a parent and gets one from the row layout it is added to.
  auto tile = [&](QkSide side, const QString& label, const QString& price, QkTileState state,
                  QkTick tick) {
    auto* t = new QkTradeTile(side);
    t->setSizes(m.labelSize, m.priceSize);
    t->setContent({label, price, state, "Sending…", false});
    t->setPrice(5, tick, QkPriceState::live);
    // Rounds up so a fractional height is not cut, then adds 8. With the regular minimum of 76
    // this gives 84 whenever the text itself needs no more.
    t->setMinimumHeight(int(std::ceil(m.heightFor(1))) + 8);
    return t;
  };
  tl->addWidget(tile(QkSide::sell, "Sell by market", "1.08412", QkTileState::rest, QkTick::down));
  tl->addWidget(tile(QkSide::buy, "Buy by market", "1.08427", QkTileState::rest, QkTick::up));
  l->addWidget(tiles);

  auto* states = new QWidget();
  auto* sl = new QHBoxLayout(states);
  sl->setContentsMargins(14, 0, 14, 6);
  sl->setSpacing(4);
  auto* armed = tile(QkSide::sell, "Sell by market", "1.08412", QkTileState::armed, QkTick::down);
  auto* sending = tile(QkSide::buy, "Buy by market", "1.08427", QkTileState::sending, QkTick::up);
  sl->addWidget(armed);
  sl->addWidget(sending);
  l->addWidget(states);

  auto* more = new QWidget();
  auto* ml = new QHBoxLayout(more);
  ml->setContentsMargins(14, 0, 14, 6);
  ml->setSpacing(4);
  auto* pressed = tile(QkSide::sell, "Sell by market", "1.08412", QkTileState::pressed, QkTick::down);
  auto* disabled = tile(QkSide::buy, "Buy by market", "—", QkTileState::disabled, QkTick::unchanged);
  // The helper marks each price as live, so the tile that shows a dash needs this second call to
  // set the state to none.
  disabled->setPrice(5, QkTick::unchanged, QkPriceState::none);
  ml->addWidget(pressed);
  ml->addWidget(disabled);
  l->addWidget(more);

  auto* pending = new QkPendingType();
  pending->setFields({"Buy Limit", "Buys when the ask falls to the price you set.",
                      "Choose the order type", [] {}});
  l->addWidget(padded(pending));

  auto* preview = new QkLivePreview();
  preview->setValues({{"Margin", "1,084.50", "USD"},
                      {"Free margin after", "8,915.50", "USD"},
                      {"Pip value", "—", "USD"}});
  l->addWidget(padded(preview, 18, 18, 10));

  auto* sltp = new QkSlTpResult();
  sltp->set("Take profit · 25.0 pips", "+250.00 USD", true);
  l->addWidget(padded(sltp));
  auto* loss = new QkSlTpResult();
  // The escape takes exactly four hex digits, so this is U+2212 followed by 120.00. The same holds
  // for the XAUUSD profit in the table below, which reads as minus 16.25.
  loss->set("Stop loss · 12.0 pips", "\u2212120.00 USD", false);
  l->addWidget(padded(loss));

  auto* note = new QkNote();
  // Three runs form one sentence, so the spaces at the joins belong to the texts. The empty braces
  // give no weight or colour of their own; just the middle run sets both.
  note->set({{"Orders above ", {}, {}},
             {"10 lots", 600, QkColorRole::textPrimary},
             {" are checked by the dealer before they are sent.", {}, {}}});
  l->addWidget(padded(note, 18, 18, 10));

  auto* reason = new QkReasonLine();
  reason->set("Prices are delayed: new orders are paused.", 0xF10B, nullptr);
  l->addWidget(padded(reason, 18, 18, 10));

  auto* place = new QkPlaceButton(QkSide::buy);
  place->setLabel("Place Buy Limit at ");
  place->setPriceText("1.08300");
  l->addWidget(padded(place, 14, 14, 10));
  auto* placeOff = new QkPlaceButton(QkSide::sell);
  placeOff->setLabel("Place Sell Stop");
  placeOff->setState(QkTileState::disabled);
  l->addWidget(padded(placeOff, 14, 14, 4));

  // The whole column at its width: wrapped texts make it taller than its plain size hint.
  p->adjustSize();
  // Runs after adjustSize and before the grab, otherwise the image would cut off the last rows.
  // The max can only add height, and the guard matters because heightForWidth returns -1 for a
  // widget without that dependency.
  if (p->hasHeightForWidth()) p->resize(p->width(), std::max(p->height(), p->heightForWidth(p->width())));
  p->show();
  save(p, "order-ticket");
}

TEST_P(TradingKitScreenshots, SymbolInfoAndTable) {
  controller.set(GetParam());
  window->resize(1000, 700);
  QWidget* p = panel(300);
  auto* l = static_cast<QVBoxLayout*>(p->layout());
  auto* info = new QkSymbolInfo();
  QkSymbolInfoFields f;
  f.title = "EURUSD · Euro vs US Dollar";
  f.lowText = "1.08012";
  f.highText = "1.09345";
  f.dayPosition = 0.62;
  f.rangeLabel = "Day range";
  f.lines = {{"Spread", false, {}, true, "1.5"},
             {"Contract size", false, {}, true, "100,000"},
             {"Volume", false, {}, true, "0.01 – 100.00"},
             {"Swap long / short", true, {}, true, "−6.10 / 1.20"},
             {"Session", false, {}, false, "Open · closes 21:55"}};
  f.notes = {"Prices are indicative and can differ from the executed price."};
  f.specLabel = "Specification";
  f.toggleLabel = "Symbol information";
  info->setFields(f);
  l->addWidget(info);
  auto* collapsed = new QkSymbolInfo();
  // The same fields are reused, so the second card differs from the first in just its title and
  // the collapsed flag. Both changes must come after the first setFields.
  f.collapsed = true;
  f.title = "GBPUSD · Pound vs US Dollar";
  collapsed->setFields(f);
  l->addWidget(collapsed);
  p->adjustSize();
  p->show();
  save(p, "symbol-info");

  // The toolbox table, pinned, with every row state.
  auto* t = new QkToolboxTable(window.get());
  QkToolboxTableFields tf;
  // The cells of a row follow this column order, so position and order rows carry nine cells. A
  // missing stop or target is an empty string that keeps its place, otherwise later values would
  // slide one column to the left.
  tf.columns = {{"Symbol", false, true}, {"Ticket", false, false}, {"Type", false, false},
                {"Volume", true, false}, {"Open price", true, false}, {"Price", true, false},
                {"S/L", true, false},    {"T/P", true, false},        {"Profit", true, false}};
  tf.labels = {"Close", "Delete", "Close position", "Delete order", "Modify", "Reverse", "Del",
               "Closing…"};
  // Counted from 0, column 8 is Profit, the last of the nine.
  tf.sort = QkTableSort{8, QkSortDirection::descending};
  tf.sortLabel = [](const QString& title, std::optional<QkSortDirection>) { return title; };
  tf.pinEdges = true;
  // The callbacks are empty because nothing is clicked here. Reverse is set for positions alone;
  // order and group rows leave it unset.
  auto row = [](QString key, QkRowKind kind, QkTableRowState state, QList<QkTableCell> cells) {
    QkTableRow r;
    r.key = key;
    r.kind = kind;
    r.state = state;
    r.cells = cells;
    r.onClose = [] {};
    r.onModify = [] {};
    if (kind == QkRowKind::position) r.onReverse = [] {};
    return r;
  };
  // Hover, focus and closing are given as row data, so the picture does not depend on where the
  // mouse or the keyboard focus is.
  tf.rows = {
      row("p1", QkRowKind::position, QkTableRowState::selected,
          {"EURUSD", "100231", "Buy", "0.10", "1.08210", "1.08412", "1.07900", "1.09000", "+20.20"}),
      row("p2", QkRowKind::position, QkTableRowState::hover,
          {"USDJPY", "100232", "Sell", "1.00", "148.512", "148.123", "", "147.000", "+262.61"}),
      row("p3", QkRowKind::position, QkTableRowState::focused,
          {"XAUUSD", "100233", "Buy", "0.05", "2,031.40", "2,028.15", "2,010.00", "", "\u221216.25"}),
      row("p4", QkRowKind::position, QkTableRowState::closing,
          {"GBPUSD", "100234", "Sell", "0.30", "1.26510", "1.26420", "", "", "+27.00"}),
      row("g1", QkRowKind::group, QkTableRowState::rest, {"Pending orders"}),
      row("o1", QkRowKind::order, QkTableRowState::rest,
          {"EURUSD", "200101", "Buy Limit", "0.20", "1.08000", "1.08412", "1.07500", "1.09500", ""}),
  };
  t->setFields(tf);
  // The size hint is read after setFields; before that the table would have been asked for its
  // height without any rows.
  t->setGeometry(0, 0, 720, t->sizeHint().height());
  t->show();
  save(t, "toolbox-table");
}

TEST_P(TradingKitScreenshots, PriceCellsAndLinks) {
  controller.set(GetParam());
  QWidget* p = panel(340);
  auto* l = static_cast<QVBoxLayout*>(p->layout());
  // Replaces the margins set by panel(), which leave no space at the sides.
  l->setContentsMargins(16, 16, 16, 16);
  l->setSpacing(8);
  struct Q {
    QString text;
    int digits;
    QkTick tick;
    QkPriceState state;
  };
  const Q quotes[] = {{"1.08412", 5, QkTick::up, QkPriceState::live},
                      {"148.123", 3, QkTick::down, QkPriceState::live},
                      {"2028.15", 2, QkTick::unchanged, QkPriceState::live},
                      {"1.26420", 5, QkTick::up, QkPriceState::stale},
                      {"", 5, QkTick::unchanged, QkPriceState::none}};
  for (const Q& q : quotes) {
    auto* c = new QkPriceCell();
    c->setPrice(q.text, q.digits, q.tick, q.state);
    c->setShowArrow(true);
    c->setShowFlat(true);
    c->setSize(18);
    c->setWeight(500);
    // Left alignment keeps a cell at its own width; without it the layout would stretch it across
    // the column.
    l->addWidget(c, 0, Qt::AlignLeft);
  }
  // The empty callback means that activating the link does nothing, so no browser is opened.
  l->addWidget(new InlineLink("Terms of service", [] {}, 13, 600));
  l->addWidget(new LinkOpenFailedNote("Could not open your browser. Copy this address:",
                                      "https://example.com/legal/terms"));
  p->adjustSize();
  p->show();
  save(p, "price-cells-links");
}

// The last argument names the runs, giving test names such as
// Themes/TradingKitScreenshots.OrderTicket/Dark. gtest needs these names to be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Themes, TradingKitScreenshots,
                         ::testing::Values(QkThemeMode::light, QkThemeMode::dark),
                         [](const auto& info) {
                           return std::string(info.param == QkThemeMode::dark ? "Dark" : "Light");
                         });

}  // namespace
}  // namespace qk
