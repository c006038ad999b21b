/*
 * Splits password opening and password change into a prepare step and a finish step. The prepare
 * step validates the keyring and yields a salt, associated data and envelope, or draws a fresh
 * random salt. The finish step then opens or reseals the root key with the derived key. Recovery
 * needs no derivation: the recovery text decodes straight into a key that opens the keyring's
 * "recovery" envelope. Each decrypted key passes through guard into guarded memory.
 */
#include "crypto/vault_key_flows.h"

#include <sodium.h>

#include <QString>

#include "core/failures.h"
#include "core/json_fields.h"
#include "formats/base64.h"
#include "formats/domain_strings.h"
#include "formats/keyring.h"

namespace kd::vault_keys {
namespace {

// The bounds are inclusive and counted in UTF-16 units: 14 units pass, 13 fail, and a character
// outside the Basic Multilingual Plane counts as two.
constexpr qsizetype kMinPasswordLength = 14;
constexpr qsizetype kMaxPasswordLength = 256;

// Moves a decrypted key into guarded memory; the plain buffer is zeroed whether or not the
// copy succeeds (SecretBytes zeroes itself when it goes away).
GuardedKey guard(SecretBytes plain) {
  return GuardedKey::copyOf(std::span(plain.data(), plain.size()));
}

}  // namespace

PasswordOpening preparePasswordOpening(std::string_view userId, const Json& keyring) {
  const QString badParameters = QStringLiteral("Parâmetros de derivação inválidos.");
  // Only a password keyring opens here; a recovery-only keyring from createDevice is refused.
  if (keyring::versionOf(keyring) != keyring::kPasswordVersion) throw FormatFailure(badParameters);
  if (!keyring::hasFixedKdfParameters(record::objectField(keyring, "kdf")))
    throw FormatFailure(badParameters);

  std::vector<unsigned char> salt = fromBase64(record::textField(keyring, "salt"));
  if (salt.size() != password_kdf::kSaltBytes) throw FormatFailure(QStringLiteral("Salt inválido."));

  const std::string& keyId = record::textField(keyring, "key_id");
  // The envelope is parsed before any derivation. Its associated data joins the caller's user id
  // with the keyring's key_id, so a keyring moved to another account fails to open.
  return PasswordOpening{std::move(salt), domain::rootKeyAAD(userId, keyId),
                         readEnvelope(record::objectField(keyring, "wrapped"))};
}

// The password key is taken by value: it is disposed when this returns or throws.
GuardedKey finishPasswordOpening(const PasswordOpening& opening, GuardedKey passwordKey) {
  return guard(openEnvelope(opening.wrapped, passwordKey, opening.associatedData));
}

GuardedKey openWithRecoveryText(QStringView recoveryText, std::string_view userId, const Json& keyring) {
  // QString trimming removes Unicode white space, so the byte overload's own trim then finds
  // nothing left.
  const SecretBytes text = secretUtf8(recoveryText.trimmed());
  return openWithRecoveryText(text.view(), userId, keyring);
}

GuardedKey openWithRecoveryText(std::string_view recoveryText, std::string_view userId, const Json& keyring) {
  const auto blank = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
  };
  while (!recoveryText.empty() && blank(recoveryText.front())) recoveryText.remove_prefix(1);
  while (!recoveryText.empty() && blank(recoveryText.back())) recoveryText.remove_suffix(1);
  GuardedKey recoveryKey = [&] {
    // Only the exact recovery-key length is accepted, so truncated or extended text fails here
    // rather than at decryption.
    const SecretBytes decoded = fromBase64Secret(recoveryText);
    if (decoded.size() != keyring::kRecoveryKeyBytes) {
      throw FormatFailure(QStringLiteral("Chave de recuperação inválida."));
    }
    return GuardedKey::copyOf(std::span(decoded.data(), decoded.size()));
  }();
  const std::string associatedData = domain::recoveryAAD(userId, record::textField(keyring, "key_id"));
  const EnvelopeParts recovery = readEnvelope(record::objectField(keyring, "recovery"));
  return guard(openEnvelope(recovery, recoveryKey, associatedData));
}

PasswordChange preparePasswordChange(QStringView newPassword, const Json& keyring,
                                     const GuardedKey& rootKey) {
  if (newPassword.size() < kMinPasswordLength || newPassword.size() > kMaxPasswordLength) {
    throw FormatFailure(QStringLiteral("Use entre 14 e 256 caracteres na senha do cofre."));
  }
  const auto version = keyring::versionOf(keyring);
  // Both versions are accepted: a recovery-only keyring gets its first password, and a password
  // keyring gets a new one.
  if (version != keyring::kPasswordVersion && version != keyring::kRecoveryOnlyVersion) {
    throw FormatFailure(QStringLiteral("Chave do cofre inválida."));
  }
  // An empty key, which changePasswordAsync hands on when the caller's key holds nothing, is
  // refused here.
  if (!rootKey.holdsKey() || rootKey.size() != keyring::kRootKeyBytes) {
    throw FormatFailure(QStringLiteral("Chave do cofre inválida."));
  }
  PasswordChange change{record::textField(keyring, "key_id"), {}};
  // A new salt on every change makes the password key differ even when the same password is chosen
  // again.
  randombytes_buf(change.salt.data(), change.salt.size());
  return change;
}

Json finishPasswordChange(const PasswordChange& change, std::string_view userId, const Json& keyring,
                          GuardedKey passwordKey, const GuardedKey& rootKey) {
  Json wrapped = rootKey.read([&](std::span<const unsigned char> rootBytes) {
    return sealEnvelope(rootBytes, passwordKey, domain::rootKeyAAD(userId, change.keyId));
  });
  // The recovery envelope is carried over unchanged; a keyring without one passes a null Json.
  const auto recovery = keyring.find("recovery");
  return keyring::passwordProtected(change.keyId, change.salt, std::move(wrapped),
                                    recovery == keyring.end() ? Json() : *recovery);
}

}  // namespace kd::vault_keys
