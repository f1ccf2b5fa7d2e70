/*
 * Lets gtest print settings values readably when a comparison fails. It finds these overloads by
 * argument-dependent lookup, so they stay in namespace qk beside the types, and a test comparing
 * such values should include them.
 */
#pragma once

#include "settings/account_settings_value.h"
#include "settings/guard_lots.h"
#include "settings/settings_db.h"

#include <ostream>
#include <variant>

namespace qk {

// Readable gtest failures for the settings values.
inline void PrintTo(const AccountSettingsValue& value, std::ostream* out) {
  *out << value.toString().toStdString();
}
inline void PrintTo(const CachedSettings& row, std::ostream* out) {
  *out << "CachedSettings(" << row.accountId << ", " << row.value.toString().toStdString()
       << ", dirty " << row.themeDirty << ")";
}
inline void PrintTo(OrderStyle style, std::ostream* out) {
  *out << orderStyleText(style).toStdString();
}
inline void PrintTo(const GuardParse& parse, std::ostream* out) {
  // The visitor tests each alternative by type and one branch prints: a GuardOk of volume 500
  // gives "GuardOk(500)". An alternative without a branch would print nothing.
  std::visit(
      [out](const auto& kind) {
        using K = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<K, GuardOk>) *out << "GuardOk(" << kind.volume << ")";
        if constexpr (std::is_same_v<K, GuardNegative>) *out << "GuardNegative";
        if constexpr (std::is_same_v<K, GuardOffStep>) *out << "GuardOffStep";
        if constexpr (std::is_same_v<K, GuardTooLarge>) *out << "GuardTooLarge";
        if constexpr (std::is_same_v<K, GuardNotANumber>) *out << "GuardNotANumber";
      },
      parse);
}

}  // namespace qk
