#include <QCoroFuture>
#include <QUnhandledException>
#include <QtConcurrent/QtConcurrentRun>
#include <memory>

#include "crypto/password_key.h"
#include "crypto/vault_crypto.h"
#include "crypto/vault_key_flows.h"

// The awaitable forms of VaultCrypto: the Argon2id derivation runs on a worker thread of the
// global pool; everything else runs on the calling (UI) thread.

namespace kd {
namespace {

[[nodiscard]] QCoro::Task<GuardedKey> deriveOnWorker(SecretBytes password, std::vector<unsigned char> salt) {
  // QFuture results are copied, so the key travels back inside a shared pointer; the password
  // buffer is zeroed when the worker's copy of the job goes away.
  auto sharedPassword = std::make_shared<const SecretBytes>(std::move(password));
  auto derivation = QtConcurrent::run([sharedPassword, salt = std::move(salt)] {
    return std::make_shared<GuardedKey>(derivePasswordKey(*sharedPassword, salt));
  });
  sharedPassword.reset();
  std::shared_ptr<GuardedKey> key;
  try {
    key = co_await derivation;
  } catch (const QUnhandledException& wrapped) {
    // A failure thrown on the worker arrives wrapped; callers see it as it was raised.
    if (wrapped.exception()) std::rethrow_exception(wrapped.exception());
    throw;
  }
  co_return std::move(*key);
}

// changePasswordAsync once the caller's root key has been copied: the copy is this flow's own.
[[nodiscard]] QCoro::Task<Json> changePasswordWithKey(QString newPassword, std::string userId, Json keyring,
                                                      GuardedKey rootKey) {
  const vault_keys::PasswordChange change = vault_keys::preparePasswordChange(newPassword, keyring, rootKey);
  SecretBytes password = secretUtf8(newPassword);
  std::vector<unsigned char> salt(change.salt.begin(), change.salt.end());
  auto deriving = deriveOnWorker(std::move(password), std::move(salt));
  GuardedKey passwordKey = co_await deriving;
  co_return vault_keys::finishPasswordChange(change, userId, keyring, std::move(passwordKey), rootKey);
}

}  // namespace

QCoro::Task<GuardedKey> VaultCrypto::deriveAsync(QString password, std::vector<unsigned char> salt) const {
  SecretBytes passwordBytes = secretUtf8(password);
  auto deriving = deriveOnWorker(std::move(passwordBytes), std::move(salt));
  GuardedKey key = co_await deriving;
  co_return key;
}

QCoro::Task<GuardedKey> VaultCrypto::unlockAsync(SecretBytes password, std::string userId,
                                                 Json keyring) const {
  const vault_keys::PasswordOpening opening = vault_keys::preparePasswordOpening(userId, keyring);
  auto deriving = deriveOnWorker(std::move(password), opening.salt);
  GuardedKey passwordKey = co_await deriving;
  co_return vault_keys::finishPasswordOpening(opening, std::move(passwordKey));
}

QCoro::Task<GuardedKey> VaultCrypto::recoverAsync(SecretBytes recoveryText, std::string userId,
                                                  Json keyring) const {
  GuardedKey root = vault_keys::openWithRecoveryText(recoveryText.view(), userId, keyring);
  recoveryText.wipe();
  co_return root;
}

QCoro::Task<Json> VaultCrypto::changePasswordAsync(QString newPassword, std::string userId, Json keyring,
                                                   const GuardedKey& rootKey) const {
  // Not a coroutine: the caller's key is copied before anything waits, so the caller may dispose
  // it meanwhile. A key that holds nothing is handed on as it is, for the checks to refuse.
  GuardedKey rootCopy = rootKey.holdsKey() ? rootKey.copy() : GuardedKey();
  return changePasswordWithKey(std::move(newPassword), std::move(userId), std::move(keyring),
                               std::move(rootCopy));
}

}  // namespace kd
