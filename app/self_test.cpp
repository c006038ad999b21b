/*
 * Runs known-answer checks of the cryptography the app relies on: libsodium's XChaCha20-Poly1305
 * sealing and the app's envelope opener, otpHmac for SHA-1, SHA-256 and SHA-512, and libsodium's
 * Argon2id. Each check compares computed bytes with a fixed expected answer and reports only pass
 * or fail. failedSelfChecks runs all three and returns the names of those that failed, an empty
 * list when every answer matched.
 */
#include "self_test.h"

#include <sodium.h>

#include <QByteArray>
#include <string_view>

#include "core/secret_bytes.h"
#include "crypto/envelope.h"
#include "crypto/guarded_key.h"
#include "vault/otp.h"

namespace kd {

namespace {

QByteArray hex(std::string_view text) {
  return QByteArray::fromHex(QByteArray(text.data(), static_cast<qsizetype>(text.size())));
}

// A view over the array's bytes without copying; it is valid only while that array lives
// unchanged.
std::span<const unsigned char> bytesOf(const QByteArray& bytes) {
  return {reinterpret_cast<const unsigned char*>(bytes.constData()), static_cast<std::size_t>(bytes.size())};
}

// draft-irtf-cfrg-xchacha-03, appendix A.3.1: AEAD_XChaCha20_Poly1305.
bool xchachaMatches() {
  const QByteArray plaintext =
      "Ladies and Gentlemen of the class of '99: If I could offer you only one tip for the future, "
      "sunscreen would be it.";
  const QByteArray associated = hex("50515253c0c1c2c3c4c5c6c7");
  const QByteArray key = hex("808182838485868788898a8b8c8d8e8f909192939495969798999a9b9c9d9e9f");
  const QByteArray nonce = hex("404142434445464748494a4b4c4d4e4f5051525354555657");
  const QByteArray expected =
      hex("bd6d179d3e83d43b9576579493c0e939572a1700252bfaccbed2902c21396cbb731c7f1b0b4aa6440bf3a82f4eda7e39"
          "ae64c6708c54c216cb96b72e1213b4522f8c9ba40db5d945b11b69b982c1bb9e3f3fac2bc369488f76b2383565d3fff9"
          "21f9664c97637da9768812f615c68b13b52e"
          "c0875924c1c7987947deafd8780acf49");

  // Combined mode writes the ciphertext followed by the 16-byte tag, so the buffer and the
  // expected answer both hold the plaintext length plus kTagBytes.
  QByteArray sealed(plaintext.size() + static_cast<qsizetype>(envelope::kTagBytes), '\0');
  unsigned long long sealedLength = 0;
  // The null argument is libsodium's unused secret-nonce parameter.
  crypto_aead_xchacha20poly1305_ietf_encrypt(
      reinterpret_cast<unsigned char*>(sealed.data()), &sealedLength, bytesOf(plaintext).data(),
      static_cast<unsigned long long>(plaintext.size()), bytesOf(associated).data(),
      static_cast<unsigned long long>(associated.size()), nullptr, bytesOf(nonce).data(),
      bytesOf(key).data());
  if (sealed != expected) return false;

  // The same answer opens through our envelope reader, and a changed byte does not.
  const GuardedKey guarded = GuardedKey::copyOf(bytesOf(key));
  const std::string_view aad(associated.constData(), static_cast<std::size_t>(associated.size()));
  // The expected answer is split the way an envelope holds it: the nonce apart, the ciphertext and
  // tag together.
  const EnvelopeParts parts{std::vector<unsigned char>(nonce.begin(), nonce.end()),
                            std::vector<unsigned char>(expected.begin(), expected.end())};
  const SecretBytes opened = openEnvelope(parts, guarded, aad);
  if (opened.view() != std::string_view(plaintext.constData(), static_cast<std::size_t>(plaintext.size())))
    return false;
  EnvelopeParts altered = parts;
  // Flipping the low bit of the last byte alters the tag, so authentication must fail.
  altered.ciphertext.back() ^= 1;
  // Any exception counts as a refusal; an altered record that opens makes the check fail.
  try {
    (void)openEnvelope(altered, guarded, aad);
    return false;
  } catch (...) {
    return true;
  }
}

// A test case whose key is keyLength repetitions of keyByte, with the expected MAC in hex.
struct HmacVector {
  OtpHash hash;
  unsigned char keyByte;
  std::size_t keyLength;
  std::string_view message;
  std::string_view mac;
};

// RFC 2202 (SHA-1) and RFC 4231 (SHA-256, SHA-512): test cases 1 and 6 (a key longer than a block).
constexpr std::string_view kLongKeyMessage = "Test Using Larger Than Block-Size Key - Hash Key First";
constexpr HmacVector kHmacVectors[] = {
    {OtpHash::Sha1, 0x0b, 20, "Hi There", "b617318655057264e28bc0b6fb378c8ef146be00"},
    {OtpHash::Sha1, 0xaa, 80, kLongKeyMessage, "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
    {OtpHash::Sha256, 0x0b, 20, "Hi There",
     "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
    {OtpHash::Sha256, 0xaa, 131, kLongKeyMessage,
     "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
    {OtpHash::Sha512, 0x0b, 20, "Hi There",
     "87aa7cdea5ef619d4ff0b4241a1d6cb02379f4e2ce4ec2787ad0b30545e17cdedaa833b7d6b8a702038b274eaea3f4e4"
     "be9d914eeb61f1702e696c203a126854"},
    {OtpHash::Sha512, 0xaa, 131, kLongKeyMessage,
     "80b24263c7c1a3ebb71493c1dd7be8b49b46d1f41b4aeec1121b013783f8f3526b56d037e05f2598bd0fd2215d6a1e5"
     "295e64f73f63f0aec8b915a985d786598"},
};

bool hmacMatches() {
  for (const HmacVector& vector : kHmacVectors) {
    SecretBytes key(vector.keyLength);
    // For example, the first SHA-1 case uses 20 bytes of 0x0b as the key over "Hi There".
    std::fill(key.data(), key.data() + key.size(), vector.keyByte);
    const QByteArrayView message(vector.message.data(), static_cast<qsizetype>(vector.message.size()));
    // The loop stops at the first case whose MAC differs.
    if (otpHmac(vector.hash, key, message) != hex(vector.mac)) return false;
  }
  return true;
}

// libsodium's test/default/pwhash_argon2id.c, vector 4 of tv(), with its answer from the .exp file.
bool argon2idMatches() {
  const QByteArray password =
      hex("4a857e2ee8aa9b6056f2424e84d24a72473378906ee04a46cb05311502d5250b82ad86b83c8f20a23dbb74f6da60b0b6ec"
          "ffd67134d45946ac8ebfb3064294bc097d43ced68642bfb8bbbdd0f50b30118f5e");
  const QByteArray salt = hex("39d82eef32010b8b79cc5ba88ed539fbaba741100f2edbeca7cc171ffeabf258");
  const QByteArray expected =
      hex("08d8cd330c57e1b4643241d05bb468ba4ee4e932cd0858816be9ef15360b27bbd06a87130ee92222be267a29b81f5ae8"
          "fe8613324cfc4832dc49387fd0602f1c57b4d0f3855db94fb7e12eb05f9a484aed4a4307abf586cd3d55c809bc081541"
          "e00b682772fb2066504ff935b8ebc551a2083882f874bc0fae68e56848ae34c91097c3bf0cca8e75c0797eef3efde3f7"
          "5e005815018db3cf7c109a812264c4de69dcb22322dbbcfa447f5b00ecd1b04a7be1569c8e556adb7bba48adf81d");
  // The output length is taken from the expected answer, so the derivation must produce exactly
  // that many bytes.
  QByteArray derived(expected.size(), '\0');
  // The ops and memory limits are those of the test vector, not the app's password_kdf values;
  // crypto_pwhash reads only its fixed salt length from the start of salt.
  const int result = crypto_pwhash(reinterpret_cast<unsigned char*>(derived.data()),
                                   static_cast<unsigned long long>(derived.size()), password.constData(),
                                   static_cast<unsigned long long>(password.size()), bytesOf(salt).data(), 3,
                                   1432947, crypto_pwhash_ALG_ARGON2ID13);
  // A nonzero result, for example when the memory cannot be allocated, also fails the check.
  return result == 0 && derived == expected;
}

}  // namespace

QStringList failedSelfChecks() {
  // All three checks run even after one fails, so the list names each failure, in this fixed
  // order.
  QStringList failed;
  if (!xchachaMatches()) failed << QStringLiteral("XChaCha20-Poly1305");
  if (!hmacMatches()) failed << QStringLiteral("HMAC");
  if (!argon2idMatches()) failed << QStringLiteral("Argon2id");
  return failed;
}

}  // namespace kd
