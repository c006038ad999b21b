/*
 * Keeps this device's saved session record in the system's secure store under a protection mode
 * stored in the local store. In none mode the record is plain in the local store; pin goes through
 * m_pin; device keeps the m_pin copy plus a protected-store copy; legacy uses the protected store
 * alone. When no mode is stored, it reads as pin if m_pin has a record and as legacy otherwise.
 * read and save dispatch on that mode. readProtected and writeProtected check availability before
 * each access.
 */
#include "storage/device_access.h"

#include <exception>
#include <utility>

#include "core/failures.h"
#include "storage/keychain_store.h"
#include "storage/protected_store_failure.h"

namespace kd {
namespace {

const QString kDirectAccount = QStringLiteral("direct_account");
const QString kProtectionMode = QStringLiteral("protection_mode");
const QString kActiveAccount = QStringLiteral("active_account");

// The names of the two stores in the operating system's secure store.
const QString kLocalStoreName = QStringLiteral("keldora.pin");
const QString kProtectedStoreName = QStringLiteral("keldora.device");

[[noreturn]] void raiseInvalidMode() {
  throw FormatFailure(QStringLiteral("Proteção inválida."));
}

}  // namespace

// The availability check used by platformStores: it always answers false, so readProtected and
// writeProtected stop at raiseProtectedStoreUnavailable.
QCoro::Task<bool> noProtectedStore() {
  co_return false;
}

DeviceAccess::DeviceAccess(const VaultCrypto& crypto, PinPrompt prompt, Stores stores, const Clock& clock)
    : m_local(std::move(stores.local)),
      m_protected(std::move(stores.protectedStore)),
      m_protectedAvailable(std::move(stores.protectedAvailable)),
      m_pin(crypto, *m_local, std::move(prompt), clock) {}

DeviceAccess::Stores DeviceAccess::platformStores() {
  return Stores{std::make_unique<KeychainStore>(kLocalStoreName),
                std::make_unique<KeychainStore>(kProtectedStoreName), noProtectedStore};
}

QCoro::Task<QString> DeviceAccess::protection() {
  auto readingMode = m_local->read(kProtectionMode);
  const std::optional<SecretBytes> mode = co_await readingMode;
  if (mode) co_return QString::fromUtf8(mode->view());
  // With no stored mode, a record held by m_pin means pin; otherwise legacy, which reads the
  // protected store alone.
  auto lookingForPin = m_pin.exists();
  const bool pinSaved = co_await lookingForPin;
  co_return pinSaved ? protection_mode::kPin : protection_mode::kLegacy;
}

QCoro::Task<bool> DeviceAccess::opensDirectly() {
  auto reading = protection();
  const QString mode = co_await reading;
  co_return mode == protection_mode::kNone;
}

QCoro::Task<bool> DeviceAccess::hasSavedAccess() {
  auto lookingForDirect = m_local->contains(kDirectAccount);
  const bool direct = co_await lookingForDirect;
  if (direct) co_return true;
  auto lookingForPin = m_pin.exists();
  const bool pinSaved = co_await lookingForPin;
  if (pinSaved) co_return true;
  // The protected store is checked last, and any exception from it counts as no saved access, so a
  // failing store never hides direct or PIN access.
  try {
    auto lookingForProtected = m_protected->contains(kActiveAccount);
    const bool protectedSaved = co_await lookingForProtected;
    co_return protectedSaved;
  } catch (const std::exception&) {
    co_return false;
  }
}

QCoro::Task<std::optional<SessionRecord>> DeviceAccess::read() {
  auto readingMode = protection();
  const QString mode = co_await readingMode;
  if (mode == protection_mode::kNone) {
    auto reading = m_local->read(kDirectAccount);
    const std::optional<SecretBytes> text = co_await reading;
    if (!text) co_return std::nullopt;
    co_return readSessionRecord(text->view());
  }
  if (mode == protection_mode::kPin) {
    auto reading = m_pin.read();
    SessionRecord record = co_await reading;
    co_return record;
  }
  if (mode == protection_mode::kDevice) {
    // Whatever keeps the protected copy from opening (cancelled, unavailable, unreadable), the
    // PIN still opens the record.
    std::optional<SessionRecord> record;
    try {
      auto reading = readProtected();
      const std::optional<SecretBytes> text = co_await reading;
      if (text) record = readSessionRecord(text->view());
    } catch (const std::exception&) {
      record.reset();
    }
    // Example: in device mode, a cancelled prompt throws inside the try, record stays empty, and
    // the PIN read below decides the result.
    if (record) co_return record;
    auto readingWithPin = m_pin.read();
    SessionRecord opened = co_await readingWithPin;
    co_return opened;
  }
  if (mode == protection_mode::kLegacy) {
    auto reading = readProtected();
    const std::optional<SecretBytes> text = co_await reading;
    // Remembers whether a legacy record was actually found; save writes back to the protected
    // store only in that case.
    m_legacy = text.has_value();
    if (!text) co_return std::nullopt;
    co_return readSessionRecord(text->view());
  }
  raiseInvalidMode();
}

QCoro::Task<void> DeviceAccess::save(SessionRecord record) {
  const SecretFieldsWipe wiping(record);
  requireSessionRecord(record);
  auto readingMode = protection();
  QString mode = co_await readingMode;
  // Example: a device with no stored mode and no PIN reads as legacy. Unless read found a
  // protected record, save stores a direct record and writes mode none.
  if (mode == protection_mode::kLegacy && !m_legacy) mode = protection_mode::kNone;
  if (mode == protection_mode::kNone) {
    SecretBytes text = sessionRecordText(record);
    auto writing = m_local->write(kDirectAccount, std::move(text));
    co_await writing;
    auto writingMode = writeMode(protection_mode::kNone);
    co_await writingMode;
  } else if (mode == protection_mode::kPin) {
    auto saving = m_pin.save(std::move(record));
    co_await saving;
  } else if (mode == protection_mode::kDevice) {
    // The PIN copy is written first. The record is passed as an lvalue here, unlike in pin mode,
    // because it is still needed for the protected copy.
    auto saving = m_pin.save(record);
    co_await saving;
    SecretBytes text = sessionRecordText(record);
    auto writing = writeProtected(std::move(text));
    co_await writing;
  } else if (mode == protection_mode::kLegacy) {
    SecretBytes text = sessionRecordText(record);
    auto writing = writeProtected(std::move(text));
    co_await writing;
  } else {
    raiseInvalidMode();
  }
}

QCoro::Task<void> DeviceAccess::configure(SessionRecord record, QString mode) {
  // Legacy is refused: configure only sets up none, pin or device.
  if (mode != protection_mode::kNone && mode != protection_mode::kPin && mode != protection_mode::kDevice)
    raiseInvalidMode();
  requireSessionRecord(record);
  if (mode == protection_mode::kNone) {
    SecretBytes text = sessionRecordText(record);
    auto writing = m_local->write(kDirectAccount, std::move(text));
    co_await writing;
  } else {
    auto saving = m_pin.save(record);
    co_await saving;
    if (mode == protection_mode::kDevice) {
      SecretBytes text = sessionRecordText(record);
      auto writing = writeProtected(std::move(text));
      co_await writing;
    }
    // Leaving none mode removes the direct record, so the plain copy does not outlive the change.
    auto removing = m_local->remove(kDirectAccount);
    co_await removing;
  }
  // The mode is written last, so if a step above fails, the previous mode still governs reads.
  auto writingMode = writeMode(mode);
  co_await writingMode;
}

QCoro::Task<void> DeviceAccess::forget() {
  // Removes every copy, then the mode, and clears m_legacy. The next save finds no mode and no PIN
  // and therefore stores a direct record.
  auto removingProtected = m_protected->remove(kActiveAccount);
  co_await removingProtected;
  auto forgettingPin = m_pin.forget();
  co_await forgettingPin;
  auto removingDirect = m_local->remove(kDirectAccount);
  co_await removingDirect;
  auto removingMode = m_local->remove(kProtectionMode);
  co_await removingMode;
  m_legacy = false;
}

QCoro::Task<void> DeviceAccess::requireProtectedStore() {
  auto checking = m_protectedAvailable();
  const bool available = co_await checking;
  if (!available) raiseProtectedStoreUnavailable();
}

QCoro::Task<std::optional<SecretBytes>> DeviceAccess::readProtected() {
  auto requiring = requireProtectedStore();
  co_await requiring;
  try {
    auto reading = m_protected->read(kActiveAccount);
    std::optional<SecretBytes> text = co_await reading;
    co_return text;
  } catch (const PlatformFailure& failure) {
    raiseProtectedStoreFailure(failure);
  }
}

QCoro::Task<void> DeviceAccess::writeProtected(SecretBytes recordText) {
  auto requiring = requireProtectedStore();
  co_await requiring;
  try {
    auto writing = m_protected->write(kActiveAccount, std::move(recordText));
    co_await writing;
  } catch (const PlatformFailure& failure) {
    raiseProtectedStoreFailure(failure);
  }
}

QCoro::Task<void> DeviceAccess::writeMode(QString mode) {
  // toStdString yields UTF-8, which protection() decodes with fromUtf8, so the mode text makes the
  // round trip intact.
  SecretBytes text = SecretBytes::fromText(mode.toStdString());
  auto writing = m_local->write(kProtectionMode, std::move(text));
  co_await writing;
}

}  // namespace kd
