#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringView>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "core/secret_bytes.h"
#include "crypto/guarded_key.h"

namespace kd {

// What createDevice hands back: the new version-2 keyring, the recovery key as text (44
// Base64 characters, a secret) and the new root key. The caller owns and disposes the key.
struct CreatedVault {
  Json keyring;
  SecretBytes recoveryText;
  GuardedKey rootKey;
};

// The vault's cryptography service: one instance for the whole application, created after
// libsodium is initialised and handed to the root screen. It holds no session state; every key
// it returns belongs to the caller, and keys passed in are never disposed here.
//
// Failures: FormatFailure with a sentence for the person, CryptoFailure when libsodium refuses
// (wrong key, altered data, failed derivation), TypeFailure for a malformed record or a key of
// the wrong length handed to the envelope operations.
class VaultCrypto {
 public:
  VaultCrypto();
  VaultCrypto(const VaultCrypto&) = delete;
  VaultCrypto& operator=(const VaultCrypto&) = delete;

  // Envelopes: XChaCha20-Poly1305 records {"version", "algorithm", "nonce", "ciphertext"} bound
  // to an associated-data text (UTF-8) that the reader rebuilds from context.
  Json encrypt(std::span<const unsigned char> plaintext, const GuardedKey& key,
               std::string_view associatedData) const;
  Json encrypt(std::string_view plaintext, const GuardedKey& key, std::string_view associatedData) const;
  // The plaintext, in a buffer that is zeroed when it goes away. Nothing on failure.
  SecretBytes decrypt(const Json& envelope, const GuardedKey& key, std::string_view associatedData) const;

  // "kd:item:1:" + user id + ":" + item id + ":" + key_id + ":" + revision.
  std::string itemAAD(std::string_view userId, std::string_view itemId, std::string_view keyId,
                      std::int64_t revision) const;
  // The UTF-8 encoding of a text.
  std::string bytes(const QString& text) const;
  // The 14-character comparison code of a pairing request, e.g. "3F0A-91C2-7B44".
  QString pairingCode(std::string_view publicKey, std::string_view requestId) const;
  // A new random password of 24 characters without look-alike characters.
  QString generate() const;

  // The vault key hierarchy. These block for the Argon2id derivation (64 MiB, three passes)
  // where one is needed; the flows use the awaitable forms below.
  GuardedKey derive(QStringView password, std::span<const unsigned char> salt) const;
  CreatedVault createDevice(std::string_view userId) const;
  GuardedKey unlock(QStringView password, std::string_view userId, const Json& keyring) const;
  GuardedKey recover(QStringView recoveryText, std::string_view userId, const Json& keyring) const;
  Json changePassword(QStringView newPassword, std::string_view userId, const Json& keyring,
                      const GuardedKey& rootKey) const;

  // Awaitable forms for the UI thread: the same checks, in the same order, run before the
  // first wait; the derivation runs on a worker thread and the rest resumes on the calling
  // thread, so the window keeps drawing. They raise the same failures as the forms above.
  // changePasswordAsync copies the root key before it waits, so the caller may dispose its key
  // meanwhile. recoverAsync derives nothing and completes without a thread hop. The vault
  // password and the recovery text come as UTF-8 in SecretBytes and are wiped when used.
  [[nodiscard]] QCoro::Task<GuardedKey> deriveAsync(QString password, std::vector<unsigned char> salt) const;
  [[nodiscard]] QCoro::Task<GuardedKey> unlockAsync(SecretBytes password, std::string userId,
                                                    Json keyring) const;
  [[nodiscard]] QCoro::Task<GuardedKey> recoverAsync(SecretBytes recoveryText, std::string userId,
                                                     Json keyring) const;
  [[nodiscard]] QCoro::Task<Json> changePasswordAsync(QString newPassword, std::string userId, Json keyring,
                                                      const GuardedKey& rootKey) const;
};

}  // namespace kd
