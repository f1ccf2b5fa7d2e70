/*
 * Checks where rejectSentence takes its text from as one outbox entry gains detail: with nothing
 * set it names an unknown reason, and with an error code it uses the gateway's error sentence.
 */
#include <gtest/gtest.h>

#include "chart/trade_lines/trade_line_texts.h"
#include "l10n/app_localizations_lookup.h"
#include "trade/outbox_entry.h"
#include "trade/ticket/order_formats.h"

namespace qk {
namespace {

TEST(RejectSentence, CodeThenErrorThenUnknown) {
  const auto en = lookupAppLocalizations(LocaleId::fromTag(u"en"));
  const auto zh = lookupAppLocalizations(LocaleId::fromTag(u"zh-Hant"));
  OutboxEntry entry;
  EXPECT_EQ(rejectSentence(*en, entry, false), "The order was rejected for an unknown reason.");
  EXPECT_EQ(rejectSentence(*zh, entry, false), QString::fromUtf8("訂單因未知原因被拒絕。"));
  entry.errorCode = v0::ErrorCode(1);
  entry.errorMessage = "<b>bad</b>";
  EXPECT_EQ(rejectSentence(*en, entry, false), gatewayErrorSentence(*en, v0::ErrorCode(1), "<b>bad</b>"));
  // The error fields stay set, so the match below shows that the result's reject code wins over
  // them.
  auto result = std::make_shared<v0::RequestResult>();
  result->set_reject_code(v0::REJECT_CODE_INVALID_STOPS);
  entry.result = result;
  for (bool demo : {false, true})
    EXPECT_EQ(rejectSentence(*en, entry, demo), rejectCodeSentence(*en, v0::REJECT_CODE_INVALID_STOPS, demo));
  // Two empty strings would also pass the comparison above.
  EXPECT_FALSE(rejectSentence(*en, entry, false).isEmpty());
}

}  // namespace
}  // namespace qk
