#pragma once

#include <QStringView>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "crypto/envelope.h"
#include "crypto/guarded_key.h"
#include "crypto/password_key.h"

namespace kd::vault_keys {

// The steps of opening and re-wrapping the root key around the password derivation, shared by
// the blocking and the awaitable forms of VaultCrypto: every check runs before the derivation,
// every step after it runs on the caller's thread.

// Opening a version-1 keyring with a password: what the keyring must yield before deriving.
struct PasswordOpening {
  std::vector<unsigned char> salt;
  std::string associatedData;
  EnvelopeParts wrapped;
};
PasswordOpening preparePasswordOpening(std::string_view userId, const Json& keyring);
// Decrypts the root key with the derived password key, which it disposes on every path.
GuardedKey finishPasswordOpening(const PasswordOpening& opening, GuardedKey passwordKey);

// The recovery text as typed (UTF-8; surrounding blanks are ignored).
GuardedKey openWithRecoveryText(std::string_view recoveryText, std::string_view userId, const Json& keyring);
GuardedKey openWithRecoveryText(QStringView recoveryText, std::string_view userId, const Json& keyring);

// Re-wrapping the root key under a new password: the checks, then the new keyring.
struct PasswordChange {
  std::string keyId;
  std::array<unsigned char, password_kdf::kSaltBytes> salt{};
};
PasswordChange preparePasswordChange(QStringView newPassword, const Json& keyring, const GuardedKey& rootKey);
// Builds the version-1 keyring; disposes the password key on every path.
Json finishPasswordChange(const PasswordChange& change, std::string_view userId, const Json& keyring,
                          GuardedKey passwordKey, const GuardedKey& rootKey);

}  // namespace kd::vault_keys
