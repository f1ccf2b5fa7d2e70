/*
 * Tests the ticket's price and expiration fields directly, without a gateway. Input goes in as
 * text, key, focus or mouse events, and the fields' callbacks append to lists that are compared
 * whole, so a surplus report fails as well. Prices are integers at five digits, so "1.08" is
 * 108'000, and times are microseconds since 1970.
 */
#include <QApplication>
#include <QDateTimeEdit>
#include <QKeyEvent>
#include <QTest>
#include <gtest/gtest.h>

#include "core/clock.h"
#include "qk_ui/components/qk_field_parts.h"
#include "qk_ui/components/qk_segmented.h"
#include "support/qt_wait.h"
#include "trade/ticket/ticket_fields.h"

namespace qk::test {
namespace {

// The field's callbacks write here by reference, so a Reports must outlive its field; the tests
// declare it first.
struct Reports {
  QList<int64_t> changes;
  QList<bool> validity;
};

std::unique_ptr<TicketPriceField> priceField(Reports& r, int64_t value = 0, std::optional<int64_t> seed = 108'000) {
  TicketPriceFieldSpec s;
  s.digits = 5;
  s.value = value;
  s.seed = seed;
  s.key = QStringLiteral("order-ticket-price-field");
  s.onChanged = [&r](int64_t v) { r.changes << v; };
  s.onValidity = [&r](bool ok) { r.validity << ok; };
  return std::make_unique<TicketPriceField>(s);
}

// QLineEdit::setText does not emit textEdited, which stands for the user's typing, so the signal
// is sent by hand.
void type(TicketPriceField& f, const QString& text) {
  f.lineEdit()->setText(text);
  emit f.lineEdit()->textEdited(text);
}

TEST(TicketPriceField, TypedTextReportsValuesAndValidityOnlyOnChange) {
  Reports r;
  auto f = priceField(r);
  EXPECT_TRUE(f->lineEdit()->text().isEmpty());
  type(*f, QStringLiteral("1.08"));
  type(*f, QStringLiteral("1.080"));  // the same value: no report
  type(*f, QStringLiteral("1.080001"));
  type(*f, QStringLiteral("1.0800x"));
  type(*f, QStringLiteral("1.08005"));
  type(*f, QStringLiteral(""));
  EXPECT_EQ(r.changes, (QList<int64_t>{108'000, 108'005, 0}));
  // The sixth decimal makes the field invalid and "1.0800x" keeps it so, which gives one false.
  // "1.08005" gives the true, and the empty text is valid with the value 0.
  EXPECT_EQ(r.validity, (QList<bool>{false, true}));
}

TEST(TicketPriceField, StepsStartFromTheTextOrTheSeedAndStayInRange) {
  Reports r;
  auto f = priceField(r);
  f->step(+1);  // from the seed
  EXPECT_EQ(f->lineEdit()->text(), QStringLiteral("1.08001"));
  f->step(-1);
  f->step(-1);
  EXPECT_EQ(r.changes, (QList<int64_t>{108'001, 108'000, 107'999}));

  // Without a seed, or with a negative one, an empty field has nowhere to start, so a step does
  // nothing.
  Reports none;
  auto noSeed = priceField(none, 0, std::nullopt);
  noSeed->step(+1);
  auto negative = priceField(none, 0, -5);
  negative->step(+1);
  EXPECT_TRUE(none.changes.isEmpty());

  Reports edge;
  auto top = priceField(edge, TicketPriceField::kLargest);
  top->step(+1);
  auto bottom = priceField(edge, 1);
  bottom->step(-1);
  // A step past the top is held at kLargest yet still reported, and 1 steps down to 0.
  EXPECT_EQ(edge.changes, (QList<int64_t>{TicketPriceField::kLargest, 0}));

  // Up and Down step while the field has focus; an unreadable text makes the
  // step start from the seed and makes the field valid again.
  Reports keys;
  // Value and seed differ on purpose: after "abc", Up gives 108'001 from the seed, not 120'001
  // from the old value.
  auto k = priceField(keys, 120'000);
  type(*k, QStringLiteral("abc"));
  QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
  QApplication::sendEvent(k->lineEdit(), &up);
  EXPECT_EQ(keys.changes, (QList<int64_t>{108'001}));
  EXPECT_EQ(keys.validity, (QList<bool>{false, true}));
}

TEST(TicketPriceField, LeavingTheFieldPutsBackAnUnreadableText) {
  Reports r;
  auto f = priceField(r, 108'500);
  type(*f, QStringLiteral("1.0.8"));
  QFocusEvent out(QEvent::FocusOut);
  QApplication::sendEvent(f->lineEdit(), &out);
  EXPECT_EQ(f->lineEdit()->text(), QStringLiteral("1.08500"));
  EXPECT_EQ(r.validity, (QList<bool>{false, true}));
  // The value stayed 108'500 throughout, so putting its text back is no change.
  EXPECT_TRUE(r.changes.isEmpty());
}

TEST(ExpirationField, GoodTillCancelledOrAnHourFromNowWithSecondsCleared) {
  VirtualClock clock(1'767'225'645'123'000LL);  // 2026-01-01 00:00:45.123 UTC
  QList<int64_t> reports;
  ExpirationField f(0, [&](int64_t v) { reports << v; }, true, &clock);
  f.resize(320, 200);
  // isVisibleTo asks whether the picker would show if the field did, so it works before show().
  EXPECT_FALSE(f.picker()->isVisibleTo(&f));
  f.show();
  auto tap = [&](int i) { QTest::mouseClick(f.choice(), Qt::LeftButton, {}, f.choice()->segmentRects()[i].center().toPoint()); };
  tap(1);
  // Cut to the whole minute, then 60 minutes added: 00:00:45.123 becomes 01:00:00.
  const int64_t inAnHour = (1'767'225'645'123'000LL / 60'000'000 + 60) * 60'000'000;
  ASSERT_EQ(reports, (QList<int64_t>{inAnHour}));
  EXPECT_TRUE(f.picker()->isVisibleTo(&f));
  EXPECT_EQ(f.picker()->dateTime().toMSecsSinceEpoch() * 1000, inAnHour);
  // The modify dialog refuses a time already past and keeps the last one.
  f.picker()->setDateTime(QDateTime::fromMSecsSinceEpoch(1'767'225'000'000LL));
  // The date just set is 23:50 on the evening before the clock's time.
  EXPECT_EQ(f.messageText(), QStringLiteral("Choose a time in the future."));
  EXPECT_EQ(f.value(), inAnHour);
  tap(0);
  EXPECT_EQ(reports.last(), 0);
  EXPECT_TRUE(f.messageText().isEmpty());
  EXPECT_FALSE(f.picker()->isVisibleTo(&f));
}

}  // namespace
}  // namespace qk::test
