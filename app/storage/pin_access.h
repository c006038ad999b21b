#pragma once

#include <QCoroTask>
#include <QtGlobal>
#include <string>
#include <vector>

#include "core/clock.h"
#include "crypto/guarded_key.h"
#include "storage/pin_prompt.h"
#include "storage/secure_store.h"
#include "storage/session_record.h"

namespace kd {

class VaultCrypto;

// Protects the saved access with a six-digit PIN. The PIN is never stored: it is stretched with
// Argon2id into a key that encrypts the record ("pin_account" in the local store), and wrong
// guesses are slowed by a growing wait kept in "pin_attempts", so it survives restarts. The
// attempt is counted before the PIN is checked, so ending the program during the check does not
// give a free guess.
//
// After a successful read, or after a new PIN was chosen, the PIN key stays in memory until
// `lock` so that `save` does not ask again. A lock that happens while an operation waits wins:
// that operation does not keep the key.
//
// Failures: FormatFailures with a sentence for the person, PlatformFailures of the store.
class PinAccess {
 public:
  // The crypto service, the store and the clock outlive this object.
  PinAccess(const VaultCrypto& crypto, SecureStore& localStore, PinPrompt prompt, const Clock& clock);
  PinAccess(const PinAccess&) = delete;
  PinAccess& operator=(const PinAccess&) = delete;

  [[nodiscard]] QCoro::Task<bool> exists();
  // Asks for the PIN and returns the decrypted record.
  [[nodiscard]] QCoro::Task<SessionRecord> read();
  // Encrypts `record` under the PIN key, asking for the existing PIN (or a new one when there is
  // no PIN record) only when no key is held.
  [[nodiscard]] QCoro::Task<void> save(SessionRecord record);
  // Deletes the PIN record and the attempt record and forgets the key.
  [[nodiscard]] QCoro::Task<void> forget();
  // Forgets the PIN key held in memory.
  void lock();
  bool holdsKey() const { return m_key.holdsKey(); }

 private:
  struct PinKey {
    GuardedKey key;
    std::string salt;
  };
  struct Opened {
    SessionRecord record;
    PinKey pinKey;
  };

  [[nodiscard]] QCoro::Task<Opened> open();
  [[nodiscard]] QCoro::Task<PinKey> create();
  [[nodiscard]] QCoro::Task<SecretBytes> askPin(bool creating);
  // The Argon2id key of a PIN; the PIN is wiped at once.
  [[nodiscard]] QCoro::Task<GuardedKey> derivePinKey(SecretBytes pin, std::vector<unsigned char> salt) const;
  [[nodiscard]] QCoro::Task<void> writeAttempts(qint64 count, qint64 untilMs);
  void hold(PinKey pinKey, quint64 locksAtStart);

  const VaultCrypto& m_crypto;
  SecureStore& m_store;
  PinPrompt m_prompt;
  const Clock& m_clock;
  GuardedKey m_key;
  std::string m_salt;
  // Raised by every lock, so an operation can tell that a lock happened while it waited.
  quint64 m_locks = 0;
};

}  // namespace kd
