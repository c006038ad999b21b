#pragma once

#include <QCoroTask>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "core/clock.h"
#include "storage/pin_access.h"
#include "storage/pin_prompt.h"
#include "storage/secure_store.h"
#include "storage/session_record.h"

namespace kd {

class VaultCrypto;

// The protection modes of the saved access, as stored under "protection_mode".
namespace protection_mode {
// Direct entry: the record in the local store, opened without asking.
inline const QString kNone = QStringLiteral("none");
// The record encrypted under the device PIN.
inline const QString kPin = QStringLiteral("pin");
// The PIN record plus a copy in the protected store, whose reads require the user's presence.
inline const QString kDevice = QStringLiteral("device");
// Reported, never stored: no mode recorded and no PIN record; the record is looked for in the
// protected store.
inline const QString kLegacy = QStringLiteral("legacy");
}  // namespace protection_mode

// Answers whether the protected store (a store whose reads require the user's presence) can be
// used on this device. Fixed when DeviceAccess is created.
using ProtectedStoreCheck = std::function<QCoro::Task<bool>()>;

// The check of a platform without a protected store: always false.
[[nodiscard]] QCoro::Task<bool> noProtectedStore();

// The saved access of the one account this device is bound to. It decides how the record is
// protected on the device ("none", "pin", "device") and hides the choice from its callers, who
// save and read a record in the clear.
//
// Two stores: the local store ("direct_account", "protection_mode", "pin_account",
// "pin_attempts") and the protected store ("active_account"). Every read or write of
// "active_account" goes through the availability check and turns platform failures into
// sentences for the person; no failure deletes a saved record, only `forget` does.
//
// `read`, `save`, `configure` and `forget` may show the PIN prompt (or, where a protected store
// exists, the system's verification): the session controller marks them as device-store steps.
// The object outlives every operation it has started.
class DeviceAccess {
 public:
  struct Stores {
    std::unique_ptr<SecureStore> local;
    std::unique_ptr<SecureStore> protectedStore;
    ProtectedStoreCheck protectedAvailable;
  };

  DeviceAccess(const VaultCrypto& crypto, PinPrompt prompt, Stores stores,
               const Clock& clock = Clock::system());
  DeviceAccess(const DeviceAccess&) = delete;
  DeviceAccess& operator=(const DeviceAccess&) = delete;

  // The stores of this device: the operating system's secure store, no protected store.
  static Stores platformStores();

  // The recorded mode; without one, "pin" when a PIN record exists, else "legacy".
  [[nodiscard]] QCoro::Task<QString> protection();
  [[nodiscard]] QCoro::Task<bool> opensDirectly();
  // Whether any saved access exists here. Shows no prompt.
  [[nodiscard]] QCoro::Task<bool> hasSavedAccess();
  // The saved record in the clear, or none; may ask for the PIN.
  [[nodiscard]] QCoro::Task<std::optional<SessionRecord>> read();
  // Stores `record` under the current mode (a device without a recorded mode starts in "none").
  [[nodiscard]] QCoro::Task<void> save(SessionRecord record);
  // Switches to `mode` ("none", "pin" or "device") and stores `record` under it; the recorded
  // mode changes only when every step succeeded.
  [[nodiscard]] QCoro::Task<void> configure(SessionRecord record, QString mode);
  // Removes every saved access of this device.
  [[nodiscard]] QCoro::Task<void> forget();
  // Forgets the PIN key held in memory.
  void lock() { m_pin.lock(); }

 private:
  [[nodiscard]] QCoro::Task<std::optional<SecretBytes>> readProtected();
  [[nodiscard]] QCoro::Task<void> writeProtected(SecretBytes recordText);
  [[nodiscard]] QCoro::Task<void> requireProtectedStore();
  [[nodiscard]] QCoro::Task<void> writeMode(QString mode);

  std::unique_ptr<SecureStore> m_local;
  std::unique_ptr<SecureStore> m_protected;
  ProtectedStoreCheck m_protectedAvailable;
  PinAccess m_pin;
  // A record was found in the protected store while no mode was recorded.
  bool m_legacy = false;
};

}  // namespace kd
