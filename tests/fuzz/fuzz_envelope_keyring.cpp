// The envelope and keyring readers: the input is one JSON record, read as an item envelope and
// as a keyring. The keyring is opened with a recovery key and prepared for a password opening
// up to the key derivation, which is left out: it costs 64 MiB and a fixed time, whatever the
// input. The seeds are sealed under the recovery key below, so the openings also succeed.
#include <QString>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/failures.h"
#include "core/json.h"
#include "crypto/envelope.h"
#include "crypto/guarded_key.h"
#include "crypto/password_key.h"
#include "crypto/vault_crypto.h"
#include "crypto/vault_key_flows.h"
#include "formats/base64.h"
#include "formats/domain_strings.h"
#include "formats/keyring.h"

namespace {

constexpr std::string_view kUserId = "3f2b8c1e-5a4d-4e6f-9a7b-1c2d3e4f5a6b";
constexpr std::string_view kKeyId = "9d8c7b6a-5f4e-4d3c-8b2a-1f0e9d8c7b6a";
constexpr std::string_view kItemId = "00000001-1111-4222-8333-444455556666";
constexpr std::string_view kRecoveryText = "AwoRGB8mLTQ7QklQV15lbHN6gYiPlp2kq7K5wMfO1dw=";

const kd::VaultCrypto& crypto() {
  static const kd::VaultCrypto instance;  // initialises libsodium
  return instance;
}

// The item key of the seeds' envelopes: the recovery key's bytes.
const kd::GuardedKey& itemKey() {
  static const kd::GuardedKey key = [] {
    const kd::SecretBytes bytes = kd::fromBase64Secret(kRecoveryText);
    return kd::GuardedKey::copyOf(std::span(bytes.data(), bytes.size()));
  }();
  return key;
}

bool isCanonicalBase64Of(const kd::Json& record, const char* key, const std::vector<unsigned char>& bytes) {
  return record[key].get_ref<const std::string&>() == kd::toBase64(bytes);
}

void readAsEnvelope(const kd::Json& record) {
  kd::EnvelopeParts parts;
  try {
    parts = kd::readEnvelope(record);
  } catch (const kd::FormatFailure&) {
    return;
  } catch (const kd::TypeFailure&) {
    return;
  }
  // Each byte string has one text form: the accepted texts are exactly what the encoder writes.
  if (!isCanonicalBase64Of(record, "nonce", parts.nonce) ||
      !isCanonicalBase64Of(record, "ciphertext", parts.ciphertext))
    __builtin_trap();
  try {
    const kd::SecretBytes plain =
        kd::openEnvelope(parts, itemKey(), crypto().itemAAD(kUserId, kItemId, kKeyId, 1));
    if (plain.size() + kd::envelope::kTagBytes != parts.ciphertext.size()) __builtin_trap();
  } catch (const kd::CryptoFailure&) {
  }
}

void prepareForPassword(const kd::Json& keyring) {
  try {
    const kd::vault_keys::PasswordOpening opening = kd::vault_keys::preparePasswordOpening(kUserId, keyring);
    if (opening.salt.size() != kd::password_kdf::kSaltBytes ||
        kd::keyring::versionOf(keyring) != kd::keyring::kPasswordVersion)
      __builtin_trap();
  } catch (const kd::FormatFailure&) {
  } catch (const kd::TypeFailure&) {
  }
}

void openWithRecovery(const kd::Json& keyring) {
  try {
    const kd::GuardedKey root = crypto().recover(QString::fromLatin1(kRecoveryText), kUserId, keyring);
    if (!root.holdsKey()) __builtin_trap();
  } catch (const kd::FormatFailure&) {
  } catch (const kd::TypeFailure&) {
  } catch (const kd::CryptoFailure&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kd::Json record;
  try {
    record = kd::parseJson(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const kd::FormatFailure&) {
    return 0;
  }
  readAsEnvelope(record);
  prepareForPassword(record);
  openWithRecovery(record);
  return 0;
}
