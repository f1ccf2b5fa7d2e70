#pragma once

#include <QString>
#include <optional>

namespace qk {

// The notice the next login screen shows (written by start-up and the root
// state, taken once by the login route).
struct LoginNotice {
  bool expired = false;
  bool storeUnreadable = false;
  bool temporaryId = false;
  std::optional<QString> deletedLogin;
  bool operator==(const LoginNotice&) const = default;
};

}  // namespace qk
