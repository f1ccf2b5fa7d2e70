#pragma once

#include <QString>

#include <optional>

namespace qk {

// The host that password-reset links point to, fixed at build time.
QString resetLinkHost();

// The token of a password-reset link: path exactly "/reset" with a "token"
// of 43 URL-safe base64 characters, either relative (no scheme, no
// authority) or "https" to `host` (letter case ignored). None otherwise.
std::optional<QString> parseResetLink(const QString& text, const QString& host);
inline std::optional<QString> parseResetLink(const QString& text) {
  return parseResetLink(text, resetLinkHost());
}

}  // namespace qk
