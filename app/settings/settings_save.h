#pragma once

namespace qk {

// The outcome of one write of account settings to the gateway.
enum class SettingsSave {
  saved,
  offline,      // not connected, or the account's settings have not arrived this session
  noAnswer,     // nothing within the time limit
  refused,      // ok false, or a bad-request error
  unavailable,  // any other error
};

// The panes of the settings view, in their order.
enum class SettingsSection { appearance, trading, security, devices, apiKeys, about };

}  // namespace qk
