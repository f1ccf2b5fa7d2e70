#pragma once

// The key pair of a new API key, made on this device. Only the public key
// goes to the gateway; the private key (the Ed25519 seed) is held in a
// buffer of the holder's own, never shared, and zero-filled by wipe() and
// on destruction.

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <memory>

namespace qk {

class GeneratedApiKey {
 public:
  GeneratedApiKey(const std::array<uint8_t, 32>& publicKey, const std::array<uint8_t, 32>& seed);
  ~GeneratedApiKey();
  GeneratedApiKey(const GeneratedApiKey&) = delete;
  GeneratedApiKey& operator=(const GeneratedApiKey&) = delete;

  const std::array<uint8_t, 32>& publicKey() const { return _public; }
  QByteArray publicKeyBytes() const;
  bool wiped() const { return _wiped; }
  // The seed as 64 lowercase hex characters; throws std::logic_error
  // "the private key was wiped" once wiped.
  QString privateKeyHex() const;
  // Zero-fills the seed; a second call does nothing.
  void wipe();
  // Never holds the private key.
  QString toString() const;
  // The seed's storage, for tests that check it was zero-filled.
  const uint8_t* seedStorage() const { return _seed.data(); }

 private:
  std::array<uint8_t, 32> _public;
  std::array<uint8_t, 32> _seed;
  bool _wiped = false;
};

// Lowercase hexadecimal, two characters per byte.
QString hexOf(const uint8_t* bytes, size_t size);
QString hexOf(const QByteArray& bytes);

// A new Ed25519 key pair. Throws std::runtime_error when the platform
// cannot make one.
std::unique_ptr<GeneratedApiKey> generateApiKey();

}  // namespace qk
