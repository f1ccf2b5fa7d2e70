#pragma once

#include "core/platform/secure_storage.h"

#include <QString>

namespace qk {

// Secure storage on QtKeychain: the Secret Service on Linux, the Keychain on
// macOS. The plain-text fallback stays off, so a missing keyring is an error
// rather than a file of secrets.
class KeychainSecureStorage final : public SecureStorage {
 public:
  explicit KeychainSecureStorage(QString service = defaultService());

  QCoro::Task<std::optional<QString>> read(QString key) override;
  QCoro::Task<void> write(QString key, QString value) override;
  QCoro::Task<void> remove(QString key) override;

  const QString& service() const { return _service; }
  // The service name the whole program stores its items under.
  static QString defaultService();

 private:
  QString _service;
};

}  // namespace qk
