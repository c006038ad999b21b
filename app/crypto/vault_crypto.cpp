/*
 * Gathers the vault's cryptography in one object whose methods forward to free functions for
 * envelopes, associated data, Base64 and the key flows. unlock and changePassword run the keyring
 * checks first, then the slow password derivation, then a finishing step. createDevice seals a
 * random root key under a random recovery key, bound to the user and a fresh key id.
 */
#include "crypto/vault_crypto.h"

#include <sodium.h>

#include <stdexcept>

#include "core/ids.h"
#include "crypto/envelope.h"
#include "crypto/generated_codes.h"
#include "crypto/password_key.h"
#include "crypto/vault_key_flows.h"
#include "formats/base64.h"
#include "formats/domain_strings.h"
#include "formats/keyring.h"

namespace kd {

VaultCrypto::VaultCrypto() {
  // sodium_init returns 1 when libsodium is already initialised, so only a negative result throws.
  if (sodium_init() < 0) throw std::runtime_error("libsodium is not initialised");
}

Json VaultCrypto::encrypt(std::span<const unsigned char> plaintext, const GuardedKey& key,
                          std::string_view associatedData) const {
  return sealEnvelope(plaintext, key, associatedData);
}

Json VaultCrypto::encrypt(std::string_view plaintext, const GuardedKey& key,
                          std::string_view associatedData) const {
  // Views the characters as bytes in place, without copying them.
  return sealEnvelope(std::span(reinterpret_cast<const unsigned char*>(plaintext.data()), plaintext.size()),
                      key, associatedData);
}

SecretBytes VaultCrypto::decrypt(const Json& envelope, const GuardedKey& key,
                                 std::string_view associatedData) const {
  return openEnvelope(readEnvelope(envelope), key, associatedData);
}

std::string VaultCrypto::itemAAD(std::string_view userId, std::string_view itemId, std::string_view keyId,
                                 std::int64_t revision) const {
  return domain::itemAAD(userId, itemId, keyId, revision);
}

std::string VaultCrypto::bytes(const QString& text) const {
  return toUtf8(text);
}

QString VaultCrypto::pairingCode(std::string_view publicKey, std::string_view requestId) const {
  return kd::pairingCode(publicKey, requestId);
}

QString VaultCrypto::generate() const {
  return generatePassword();
}

GuardedKey VaultCrypto::derive(QStringView password, std::span<const unsigned char> salt) const {
  return derivePasswordKey(secretUtf8(password), salt);
}

CreatedVault VaultCrypto::createDevice(std::string_view userId) const {
  // Not const because it is moved into the result; the recovery key lives only for this call.
  GuardedKey rootKey = GuardedKey::random(keyring::kRootKeyBytes);
  const GuardedKey recoveryKey = GuardedKey::random(keyring::kRecoveryKeyBytes);
  const std::string keyId = newUuid();
  // The envelope is bound to recoveryAAD(userId, keyId), so it opens only for this user and this
  // key id.
  Json recovery = rootKey.read([&](std::span<const unsigned char> rootBytes) {
    return sealEnvelope(rootBytes, recoveryKey, domain::recoveryAAD(userId, keyId));
  });
  SecretBytes recoveryText =
      recoveryKey.read([](std::span<const unsigned char> bytes) { return toBase64Secret(bytes); });
  // The keyring starts recovery-only. preparePasswordChange accepts that version, so a later
  // changePassword adds the password.
  return CreatedVault{keyring::recoveryOnly(keyId, std::move(recovery)), std::move(recoveryText),
                      std::move(rootKey)};
}

GuardedKey VaultCrypto::unlock(QStringView password, std::string_view userId, const Json& keyring) const {
  // The checks come first, so a bad keyring fails before the derivation is paid for.
  const vault_keys::PasswordOpening opening = vault_keys::preparePasswordOpening(userId, keyring);
  return vault_keys::finishPasswordOpening(opening, derive(password, opening.salt));
}

GuardedKey VaultCrypto::recover(QStringView recoveryText, std::string_view userId,
                                const Json& keyring) const {
  return vault_keys::openWithRecoveryText(recoveryText, userId, keyring);
}

Json VaultCrypto::changePassword(QStringView newPassword, std::string_view userId, const Json& keyring,
                                 const GuardedKey& rootKey) const {
  const vault_keys::PasswordChange change = vault_keys::preparePasswordChange(newPassword, keyring, rootKey);
  // Derives with the fresh salt drawn by preparePasswordChange, not with the old keyring's salt.
  return vault_keys::finishPasswordChange(change, userId, keyring, derive(newPassword, change.salt), rootKey);
}

}  // namespace kd
