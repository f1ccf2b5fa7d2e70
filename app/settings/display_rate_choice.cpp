/*
 * Turns the display rate into its stored name and back; the way back compares with
 * displayRateName() itself, so the two directions can't drift apart.
 */
#include "settings/display_rate_choice.h"

namespace qk {

QString displayRateName(SettingsDisplayRate rate) {
  switch (rate) {
    case SettingsDisplayRate::live: return QStringLiteral("live");
    case SettingsDisplayRate::calm: return QStringLiteral("calm");
    case SettingsDisplayRate::calmer: return QStringLiteral("calmer");
  }
  return QStringLiteral("live");
}

std::optional<SettingsDisplayRate> displayRateFromName(QStringView name) {
  // A new rate must join this list too, or its stored name reads as none.
  for (auto rate : {SettingsDisplayRate::live, SettingsDisplayRate::calm, SettingsDisplayRate::calmer}) {
    if (name == displayRateName(rate)) return rate;
  }
  return std::nullopt;
}

}  // namespace qk
