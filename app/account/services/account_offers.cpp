/*
 * Decides from the values passed in which services are offered, keeping no state and sending
 * nothing. A missing or malformed version counts as too old, so the services tied to a version are
 * then withheld.
 */
#include "account/services/account_offers.h"

#include <QStringList>

#include "account/saved_accounts.h"
#include "core/connection/connection.h"
#include "qk/v0/session.pb.h"

namespace qk {

namespace {

std::optional<qint64> digitsOnly(const QString& part) {
  if (part.isEmpty()) return std::nullopt;
  // toLongLong() alone would accept a sign or outer spaces, as in "+12"; its ok flag is still
  // needed for numbers too large for 64 bits.
  for (QChar c : part)
    if (c < u'0' || c > u'9') return std::nullopt;
  bool ok = false;
  const qint64 n = part.toLongLong(&ok);
  if (!ok) return std::nullopt;
  return n;
}

}  // namespace

bool protocolAtLeast(const std::optional<QString>& version, int minor) {
  if (!version) return false;
  const QStringList parts = version->split(u'.');
  if (parts.size() != 3) return false;
  const qint64 want[3] = {0, minor, 0};
  qint64 have[3];
  for (int i = 0; i < 3; ++i) {
    const auto n = digitsOnly(parts[i]);
    if (!n) return false;
    have[i] = *n;
  }
  // The first part that differs decides. For minor 12, 0.12.3 passes on its patch, 1.0.0 passes on
  // its major and 0.9.5 fails, since 9 is below 12.
  for (int i = 0; i < 3; ++i)
    if (have[i] != want[i]) return have[i] > want[i];
  return true;
}

bool offersWithdraw(const v0::AccountProfile* profile, bool publicDemo, const std::optional<QString>& version) {
  if (publicDemo || !profile) return false;
  if (profile->is_demo()) return false;
  return protocolAtLeast(version, 12);
}

std::optional<int64_t> currentAccountId(const Connection* connection, const SavedAccounts* accounts) {
  if (connection) {
    const SessionState& s = connection->currentState();
    // Account id 0 counts as not known and falls through to the saved one.
    if (s.is(SessionState::Kind::connected) && s.accountId() != 0) return int64_t(s.accountId());
  }
  if (accounts) return accounts->currentId();
  return std::nullopt;
}

bool offersStatements(const SavedAccounts* accounts, std::optional<int64_t> currentId) {
  // With no account known the answer is yes.
  if (!accounts || !currentId) return true;
  const auto account = accounts->byId(*currentId);
  return !(account && account->kind == AccountKind::demo);
}

std::optional<QString> deleteAccountLoginOffered(const std::optional<QString>& login,
                                                 const v0::AccountProfile* profile,
                                                 const std::optional<QString>& version) {
  if (!profile || !profile->is_demo() || !protocolAtLeast(version, 15)) return std::nullopt;
  if (!login) return std::nullopt;
  const QString trimmed = login->trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  return trimmed;
}

}  // namespace qk
