/*
 * Makes an Ed25519 key pair with OpenSSL and hands it out in a holder that zero-fills its copy of
 * the seed. The private key has to be read as hex before wipe() is called; the public key stays
 * readable afterwards.
 */
#include "settings/api_keygen.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <stdexcept>

namespace qk {

GeneratedApiKey::GeneratedApiKey(const std::array<uint8_t, 32>& publicKey, const std::array<uint8_t, 32>& seed)
    : _public(publicKey), _seed(seed) {}

// OPENSSL_cleanse is used because a compiler may drop an ordinary fill of memory that is about to
// die.
GeneratedApiKey::~GeneratedApiKey() { OPENSSL_cleanse(_seed.data(), _seed.size()); }

QByteArray GeneratedApiKey::publicKeyBytes() const {
  return QByteArray(reinterpret_cast<const char*>(_public.data()), qsizetype(_public.size()));
}

QString GeneratedApiKey::privateKeyHex() const {
  // Without this check a wiped key would come out as 64 zeros, which looks like a real key.
  if (_wiped) throw std::logic_error("the private key was wiped");
  return hexOf(_seed.data(), _seed.size());
}

void GeneratedApiKey::wipe() {
  if (_wiped) return;
  OPENSSL_cleanse(_seed.data(), _seed.size());
  _wiped = true;
}

QString GeneratedApiKey::toString() const {
  return QStringLiteral("GeneratedApiKey(public: ") + hexOf(_public.data(), _public.size()) +
         QStringLiteral(", wiped: ") + (_wiped ? QStringLiteral("true") : QStringLiteral("false")) + u')';
}

QString hexOf(const uint8_t* bytes, size_t size) {
  static constexpr char digits[] = "0123456789abcdef";
  QString out;
  out.reserve(qsizetype(size * 2));
  for (size_t i = 0; i < size; ++i) {
    // High half first: 0xA7 becomes "a7".
    out += QLatin1Char(digits[bytes[i] >> 4]);
    out += QLatin1Char(digits[bytes[i] & 0x0F]);
  }
  return out;
}

QString hexOf(const QByteArray& bytes) {
  return hexOf(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
}

std::unique_ptr<GeneratedApiKey> generateApiKey() {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pair(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"),
                                                           &EVP_PKEY_free);
  if (!pair) throw std::runtime_error("no Ed25519 key pair");
  std::array<uint8_t, 32> pub{};
  std::array<uint8_t, 32> seed{};
  size_t pubLen = pub.size();
  size_t seedLen = seed.size();
  // The lengths go in as buffer capacity and come back as bytes written, so both are compared with
  // the full 32.
  const bool ok = EVP_PKEY_get_raw_public_key(pair.get(), pub.data(), &pubLen) == 1 && pubLen == pub.size() &&
                  EVP_PKEY_get_raw_private_key(pair.get(), seed.data(), &seedLen) == 1 && seedLen == seed.size();
  if (!ok) {
    OPENSSL_cleanse(seed.data(), seed.size());
    throw std::runtime_error("the Ed25519 key pair could not be read");
  }
  auto key = std::make_unique<GeneratedApiKey>(pub, seed);
  // The holder has copied the seed by now, so this clears the local copy left on the stack.
  OPENSSL_cleanse(seed.data(), seed.size());
  return key;
}

}  // namespace qk
