/*
 * A plain value for all kinds of notification, in which fields that a kind does not use keep their
 * defaults. The with... methods leave the entry as it is and return a changed copy.
 */
#pragma once

// One notification of the notification centre, as stored.

#include <QString>
#include <cstdint>
#include <optional>

namespace qk {

enum class NotificationKind { fill, alert, marginCall, stopOut, negativeBalanceReset, closedByBroker };

// The member's name as stored ("fill", "marginCall", ...).
QString notificationKindName(NotificationKind kind);
std::optional<NotificationKind> notificationKindNamed(const QString& name);

struct NotificationEntry {
  int64_t id = 0;  // row id; 0 while not stored
  int64_t accountId = 0;
  QString server;
  // Names the event behind the entry, such as "deal:42" for a fill or "alert:7" for an alert, so
  // the same event reported twice gets the same key.
  QString dedupeKey;
  NotificationKind kind = NotificationKind::fill;
  int64_t createdUs = 0;
  QString symbol;
  int64_t price = 0;
  int digits = 0;
  int64_t volume = 0;
  // The margin level and the number of closed positions are filled in for account events.
  int64_t levelBp = 0;
  int count = 0;
  int64_t positionId = 0;
  bool read = false;

  NotificationEntry withKind(NotificationKind k) const {
    NotificationEntry e = *this;
    e.kind = k;
    return e;
  }
  NotificationEntry withSymbol(const QString& s, int d) const {
    NotificationEntry e = *this;
    e.symbol = s;
    e.digits = d;
    return e;
  }
  NotificationEntry withRead(bool r) const {
    NotificationEntry e = *this;
    e.read = r;
    return e;
  }
  friend bool operator==(const NotificationEntry&, const NotificationEntry&) = default;
};

}  // namespace qk
