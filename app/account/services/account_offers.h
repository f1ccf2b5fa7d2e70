#pragma once

// Which account services this session offers: withdrawals, statements and
// account deletion, from the profile, the public-demo flag and the
// gateway's protocol version.

#include <QString>
#include <cstdint>
#include <optional>

namespace qk {

class Connection;
class SavedAccounts;
namespace v0 {
class AccountProfile;
}

// True when `version` ("major.minor.patch", ASCII digits only) is at least
// 0.minor.0.
bool protocolAtLeast(const std::optional<QString>& version, int minor);

// Withdrawals: public demo off, a live profile and protocol 0.12.0 or newer.
bool offersWithdraw(const v0::AccountProfile* profile, bool publicDemo, const std::optional<QString>& version);

// The connected session's account, else the saved current one.
std::optional<int64_t> currentAccountId(const Connection* connection, const SavedAccounts* accounts);

// Statements: false only when the current saved account is a demo account.
bool offersStatements(const SavedAccounts* accounts, std::optional<int64_t> currentId);

// The trimmed login to delete, or none unless the profile is a demo one on
// protocol 0.15.0 or newer.
std::optional<QString> deleteAccountLoginOffered(const std::optional<QString>& login,
                                                 const v0::AccountProfile* profile,
                                                 const std::optional<QString>& version);

}  // namespace qk
