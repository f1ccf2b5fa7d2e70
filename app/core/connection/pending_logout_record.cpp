/*
 * Turns a refresh token and its time into the single text kept in storage and back again. The
 * storage key comes from a hash, so the token itself never shows in a key.
 */
#include "core/connection/pending_logout_record.h"

#include <QCryptographicHash>

namespace qk {

namespace {

// A whole number in decimal with an optional minus sign, within 64 bits.
std::optional<qint64> parseWholeNumber(QStringView text) {
  qsizetype i = text.startsWith(u'-') ? 1 : 0;
  if (i >= text.size()) return std::nullopt;
  // Leaves only digits for toLongLong, which would also take a leading plus sign; a value beyond
  // 64 bits fails there instead.
  for (qsizetype j = i; j < text.size(); ++j) {
    if (text[j] < u'0' || text[j] > u'9') return std::nullopt;
  }
  bool ok = false;
  const qint64 value = text.toLongLong(&ok);
  if (!ok) return std::nullopt;
  return value;
}

}  // namespace

QString pendingLogoutIdFor(const QString& token) {
  const QByteArray digest = QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256);
  return QString::fromLatin1(digest.toHex().left(16));
}

QString pendingLogoutKeyForId(const QString& id) {
  return QStringLiteral("qk_pending_logouts_") + id;
}

QString pendingLogoutKeyFor(const QString& token) {
  return pendingLogoutKeyForId(pendingLogoutIdFor(token));
}

QString encodePendingLogout(const QString& token, qint64 notedAt) {
  return QString::number(notedAt) + u'|' + token;
}

std::optional<PendingLogoutRecord> decodePendingLogout(const QString& text) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  PendingLogoutRecord record;
  record.token = trimmed;
  const qsizetype bar = trimmed.indexOf(u'|');
  // Only the first bar splits: "1700|a|b" gives time 1700 and token "a|b", while "ab|c" and "|c"
  // stay whole as tokens.
  if (bar >= 1) {
    if (auto time = parseWholeNumber(QStringView(trimmed).left(bar))) {
      record.notedAt = *time;
      record.token = trimmed.mid(bar + 1).trimmed();
    }
  }
  // "1700|" ends here, a time with no token.
  if (record.token.isEmpty()) return std::nullopt;
  return record;
}

}  // namespace qk
