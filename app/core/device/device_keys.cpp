/*
 * Keeps one key per login in secure storage as base64 text and wipes the working copies it holds
 * alone. Saving and loading use the same name derived from the login. Storage failures go to the
 * report and not to the caller: a save looks the same either way, and a load gives nothing.
 */
#include "core/device/device_keys.h"

#include "core/storage/secure_storage_helpers.h"

#include <openssl/crypto.h>

namespace qk {

namespace {

// Wipes a buffer this code holds alone; a shared one would only be copied
// by data(), so it is just dropped.
void wipe(QByteArray& bytes) {
  if (!bytes.isEmpty() && bytes.isDetached()) OPENSSL_cleanse(bytes.data(), size_t(bytes.size()));
  bytes.clear();
}

void wipe(QString& text) {
  if (!text.isEmpty() && text.isDetached()) {
    OPENSSL_cleanse(text.data(), size_t(text.size()) * sizeof(QChar));
  }
  text.clear();
}

// Strict URL-safe base64 that also accepts the text without its padding.
std::optional<QByteArray> decodeUrlBase64(const QString& text) {
  QByteArray encoded = text.toLatin1();
  if (!encoded.contains('=')) {
    // Four characters carry three bytes, so a remainder of 1 cannot occur in base64. A 32-byte key
    // without padding has 43 characters, remainder 3, and gets one "=" appended.
    if (encoded.size() % 4 == 1) {
      wipe(encoded);
      return std::nullopt;
    }
    while (encoded.size() % 4 != 0) encoded.append('=');
  }
  auto result = QByteArray::fromBase64Encoding(
      encoded, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
  wipe(encoded);
  if (!result) {
    wipe(result.decoded);
    return std::nullopt;
  }
  return std::move(result.decoded);
}

}  // namespace

QString deviceKeyStorageKey(const QString& login) {
  // Encoding keeps the name within letters, digits, "-" and "_" whatever the login contains, and
  // different logins get different names: "ab" becomes "YWI".
  const QByteArray encoded = login.toUtf8().toBase64(QByteArray::Base64UrlEncoding |
                                                     QByteArray::OmitTrailingEquals);
  return QStringLiteral("qk_device_key_") + QString::fromLatin1(encoded);
}

QCoro::Task<void> saveDeviceKey(QString login, QByteArray key, SecureStorage& storage) {
  if (key.size() != kDeviceKeyBytes) {
    wipe(key);
    co_return;
  }
  QString text = QString::fromLatin1(key.toBase64(QByteArray::Base64UrlEncoding));
  wipe(key);
  try {
    co_await storage.write(deviceKeyStorageKey(login), text);
  } catch (...) {
    reportStorageFailure(QStringLiteral("write"), std::current_exception());
  }
  // Reached after a failed write too, because the exception was caught above.
  wipe(text);
}

QCoro::Task<std::optional<QByteArray>> loadDeviceKey(QString login, SecureStorage& storage) {
  std::optional<QString> stored;
  try {
    stored = co_await storage.read(deviceKeyStorageKey(login));
  } catch (...) {
    reportStorageFailure(QStringLiteral("read"), std::current_exception());
    co_return std::nullopt;
  }
  if (isBlankStored(stored)) co_return std::nullopt;
  std::optional<QByteArray> key = decodeUrlBase64(*stored);
  wipe(*stored);
  // Text that decodes cleanly to another length counts as no key, so callers can rely on 32 bytes.
  if (key && key->size() != kDeviceKeyBytes) {
    wipe(*key);
    key.reset();
  }
  co_return key;
}

}  // namespace qk
