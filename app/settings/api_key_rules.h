#pragma once

// The rules a new API key's label and IP allow list must meet. The IP
// parsers are our own: QHostAddress and inet_pton accept forms the gateway
// refuses (octal parts, zone ids, short IPv4).

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <optional>

namespace qk {

inline constexpr int kApiKeyLabelMax = 64;
inline constexpr int kApiKeyIpMaxEntries = 16;

// Control and format characters and the line and paragraph separators.
bool isForbiddenLabelRune(char32_t codePoint);
// 1 to 64 code points, none forbidden. The form trims first.
bool apiKeyLabelOk(const QString& label);
// The trimmed non-empty lines, in order.
QStringList ipEntriesOf(const QString& text);
// One address or network range ("203.0.113.0/24", "2001:db8::/32").
bool apiKeyIpEntryOk(const QString& entry);
// At most 16 entries, each valid; an empty text means any address.
bool apiKeyIpTextOk(const QString& text);

// Exposed for tests.
std::optional<std::array<uint8_t, 4>> parseIpv4(const QString& text);
std::optional<std::array<uint8_t, 16>> parseIpv6(const QString& text);

}  // namespace qk
