/*
 * Checks that a generated Ed25519 key is a matching pair, that wiping clears its seed, and that
 * bytes are printed as hex. The public key is derived again from the seed through OpenSSL and
 * compared with the one the key reports.
 */
#include "settings/api_keygen.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>

namespace qk {
namespace {

// The public key an Ed25519 seed gives.
QByteArray publicOf(const QString& seedHex) {
  // Exactly 32 bytes are read from the seed, so the caller must pass 64 hex digits; the test
  // asserts that length first. A seed that OpenSSL refuses gives an empty array, which cannot
  // equal a real public key.
  const QByteArray seed = QByteArray::fromHex(seedHex.toLatin1());
  EVP_PKEY* k = EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr,
                                             reinterpret_cast<const unsigned char*>(seed.constData()), 32);
  if (!k) return {};
  QByteArray out(32, '\0');
  size_t len = 32;
  EVP_PKEY_get_raw_public_key(k, reinterpret_cast<unsigned char*>(out.data()), &len);
  EVP_PKEY_free(k);
  return out;
}

TEST(ApiKeygen, MakesAMatchingPairAndWipesTheSeed) {
  auto key = generateApiKey();
  ASSERT_TRUE(key);
  const QString hex = key->privateKeyHex();
  ASSERT_EQ(hex.size(), 64);
  EXPECT_TRUE(std::all_of(hex.begin(), hex.end(), [](QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
  }));
  EXPECT_EQ(publicOf(hex), key->publicKeyBytes());
  EXPECT_EQ(key->toString(), "GeneratedApiKey(public: " + hexOf(key->publicKeyBytes()) + ", wiped: false)");
  EXPECT_FALSE(key->toString().contains(hex));

  key->wipe();
  EXPECT_TRUE(key->wiped());
  // Looks at the stored bytes themselves, since the wiped flag alone would not show that they were
  // overwritten.
  EXPECT_TRUE(std::all_of(key->seedStorage(), key->seedStorage() + 32, [](uint8_t b) { return b == 0; }));
  try {
    (void)key->privateKeyHex();
    ADD_FAILURE() << "a wiped key gave its hex";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "the private key was wiped");
  }
  key->wipe();  // a second wipe does nothing
  EXPECT_TRUE(key->toString().endsWith(", wiped: true)"));
  // The public key stays readable after the wipe, and a new key must differ from it.
  EXPECT_NE(generateApiKey()->publicKeyBytes(), key->publicKeyBytes());
}

TEST(ApiKeygen, HexIsLowercaseTwoPerByte) {
  // 0x00 and 0x0f show that leading zeros are kept, so the text is always twice as long as the
  // input.
  const uint8_t bytes[] = {0x00, 0x0f, 0xa0, 0xff};
  EXPECT_EQ(hexOf(bytes, 4), "000fa0ff");
  EXPECT_EQ(hexOf(QByteArray()), "");
}

}  // namespace
}  // namespace qk
