#pragma once

#include <QString>
#include <QStringView>
#include <optional>

namespace qk {

// How often live values repaint: at once, at most every 500 ms, at most
// every 1 s. The names are the stored preference texts.
enum class SettingsDisplayRate { live, calm, calmer };

QString displayRateName(SettingsDisplayRate rate);
// The rate with exactly this name; none for any other text.
std::optional<SettingsDisplayRate> displayRateFromName(QStringView name);

}  // namespace qk
