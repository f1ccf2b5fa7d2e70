#pragma once

#include "core/platform/app_folders.h"
#include "core/platform/secure_storage.h"

#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

namespace qk {

// The operating system the program runs on, as far as storage cares.
enum class HostPlatform { macos, linux, windows, other };
HostPlatform currentHostPlatform();

inline constexpr const char* kDeviceIdKey = "qk_device_id";
inline constexpr const char* kDeviceIdFileName = "qk_device_id";

// A lower-case version-4 UUID text.
bool isUuidV4(const QString& text);

// Loads the installation's device id, making and storing one on first
// launch (or when the stored one is malformed). Development builds on macOS
// (or without a platform) keep it in the file "qk_device_id" of the support
// directory instead, read and replaced whole on the file worker. Storage
// failures are reported and rethrown.
QCoro::Task<QString> loadDeviceId(SecureStorage& storage, std::optional<HostPlatform> platform,
                                  bool releaseMode = true,
                                  QString supportDirectory = appSupportDirectory());

}  // namespace qk
