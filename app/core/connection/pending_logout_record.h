#pragma once

// Stored sign-outs still to deliver: one secure-storage entry per refresh
// token, found through a marker file named by the token's id.

#include <QList>
#include <QString>
#include <optional>
#include <variant>

namespace qk {

// Key of the one older single-token record; read, moved to the per-id form
// and then deleted.
inline constexpr char kLegacyPendingLogoutKey[] = "qk_pending_logout_refresh_token";

struct PendingLogoutRecord {
  QString token;        // never empty; a secret, never logged
  qint64 notedAt = 0;   // UTC, microseconds since the epoch
  bool legacy = false;  // read from the legacy key
};

struct PendingLogoutsFound {
  QList<PendingLogoutRecord> records;
  // True when every marker and the legacy key could be read.
  bool complete = true;
};

// The listing itself failed.
struct PendingLogoutsUnreadable {};

using PendingLogoutListing = std::variant<PendingLogoutsFound, PendingLogoutsUnreadable>;

// The first 16 lower-case hex digits of the SHA-256 of the token's UTF-8.
QString pendingLogoutIdFor(const QString& token);
// "qk_pending_logouts_" + id.
QString pendingLogoutKeyForId(const QString& id);
QString pendingLogoutKeyFor(const QString& token);
// The time in decimal microseconds, "|", the token.
QString encodePendingLogout(const QString& token, qint64 notedAt);
// The record a stored value holds, or nothing. A value without a leading
// number and bar is a bare token noted at the epoch.
std::optional<PendingLogoutRecord> decodePendingLogout(const QString& text);

}  // namespace qk
