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

QCoro::Task<GuardedKey> deriveOnWorker(SecretBytes password, std::vector<unsigned char> salt) {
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

}  // namespace

QCoro::Task<GuardedKey> VaultCrypto::deriveAsync(QString password, std::vector<unsigned char> salt) const {
  co_return co_await deriveOnWorker(secretUtf8(password), std::move(salt));
}

QCoro::Task<GuardedKey> VaultCrypto::unlockAsync(QString password, std::string userId, Json keyring) const {
  const vault_keys::PasswordOpening opening = vault_keys::preparePasswordOpening(userId, keyring);
  GuardedKey passwordKey = co_await deriveOnWorker(secretUtf8(password), opening.salt);
  co_return vault_keys::finishPasswordOpening(opening, std::move(passwordKey));
}

QCoro::Task<GuardedKey> VaultCrypto::recoverAsync(QString recoveryText, std::string userId,
                                                  Json keyring) const {
  co_return recover(recoveryText, userId, keyring);
}

QCoro::Task<Json> VaultCrypto::changePasswordAsync(QString newPassword, std::string userId, Json keyring,
                                                   const GuardedKey& rootKey) const {
  // Runs up to the first wait while the caller's key is certainly alive: check it and copy it.
  const vault_keys::PasswordChange change = vault_keys::preparePasswordChange(newPassword, keyring, rootKey);
  const GuardedKey rootCopy = rootKey.copy();
  GuardedKey passwordKey = co_await deriveOnWorker(
      secretUtf8(newPassword), std::vector<unsigned char>(change.salt.begin(), change.salt.end()));
  co_return vault_keys::finishPasswordChange(change, userId, keyring, std::move(passwordKey), rootCopy);
}

}  // namespace kd
