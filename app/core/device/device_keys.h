#pragma once

#include "core/platform/secure_storage.h"

#include <QByteArray>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

namespace qk {

// A device key is exactly this many bytes.
inline constexpr int kDeviceKeyBytes = 32;

// "qk_device_key_" + the URL-safe base64 of the login's UTF-8 bytes, "="
// removed.
QString deviceKeyStorageKey(const QString& login);

// Stores the gateway's device key for a login (URL-safe base64 with
// padding). A key of any other length than 32 bytes is ignored; a storage
// failure is reported and swallowed.
QCoro::Task<void> saveDeviceKey(QString login, QByteArray key, SecureStorage& storage);

// The stored device key of a login, or nothing (not stored, unreadable,
// not base64, or not 32 bytes). Never fails.
QCoro::Task<std::optional<QByteArray>> loadDeviceKey(QString login, SecureStorage& storage);

}  // namespace qk
