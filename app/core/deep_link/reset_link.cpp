/*
 * Decides whether a text is a password-reset link and extracts its token. No state is kept, and a
 * text that fails one check yields nothing.
 */
#include "core/deep_link/reset_link.h"

#include <QUrl>
#include <QUrlQuery>

#ifndef QK_RESET_LINK_HOST
#define QK_RESET_LINK_HOST "reset.invalid"
#endif

namespace qk {

namespace {

bool isToken(const QString& s) {
  if (s.size() != 43) return false;
  for (const QChar c : s) {
    const char16_t u = c.unicode();
    const bool ok = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') ||
                    u == '_' || u == '-';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

QString resetLinkHost() { return QStringLiteral(QK_RESET_LINK_HOST); }

std::optional<QString> parseResetLink(const QString& text, const QString& host) {
  const QUrl url(text, QUrl::StrictMode);
  if (!url.isValid()) return std::nullopt;
  if (url.path(QUrl::FullyEncoded) != QLatin1String("/reset")) return std::nullopt;
  const bool relative = url.scheme().isEmpty() && url.authority().isEmpty();
  // An empty host never matches, so then only the relative form passes. "//host/reset" has an
  // authority but no scheme and fails both tests.
  const bool toResetHost = url.scheme() == QLatin1String("https") && !host.isEmpty() &&
                           url.host().toLower() == host.toLower();
  if (!relative && !toResetHost) return std::nullopt;
  const QString token = QUrlQuery(url).queryItemValue(QStringLiteral("token"), QUrl::FullyEncoded);
  // A missing "token" item reads as an empty string, which the length check in isToken() refuses.
  if (!isToken(token)) return std::nullopt;
  return token;
}

}  // namespace qk
