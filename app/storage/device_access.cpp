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
  const std::optional<SecretBytes> mode = co_await m_local->read(kProtectionMode);
  if (mode) co_return QString::fromUtf8(mode->view());
  co_return (co_await m_pin.exists()) ? protection_mode::kPin : protection_mode::kLegacy;
}

QCoro::Task<bool> DeviceAccess::opensDirectly() {
  co_return (co_await protection()) == protection_mode::kNone;
}

QCoro::Task<bool> DeviceAccess::hasSavedAccess() {
  if (co_await m_local->contains(kDirectAccount)) co_return true;
  if (co_await m_pin.exists()) co_return true;
  try {
    co_return co_await m_protected->contains(kActiveAccount);
  } catch (const std::exception&) {
    co_return false;
  }
}

QCoro::Task<std::optional<SessionRecord>> DeviceAccess::read() {
  const QString mode = co_await protection();
  if (mode == protection_mode::kNone) {
    const std::optional<SecretBytes> text = co_await m_local->read(kDirectAccount);
    if (!text) co_return std::nullopt;
    co_return readSessionRecord(text->view());
  }
  if (mode == protection_mode::kPin) co_return co_await m_pin.read();
  if (mode == protection_mode::kDevice) {
    // Whatever keeps the protected copy from opening (cancelled, unavailable, unreadable), the
    // PIN still opens the record.
    std::optional<SessionRecord> record;
    try {
      const std::optional<SecretBytes> text = co_await readProtected();
      if (text) record = readSessionRecord(text->view());
    } catch (const std::exception&) {
      record.reset();
    }
    if (record) co_return record;
    co_return co_await m_pin.read();
  }
  if (mode == protection_mode::kLegacy) {
    const std::optional<SecretBytes> text = co_await readProtected();
    m_legacy = text.has_value();
    if (!text) co_return std::nullopt;
    co_return readSessionRecord(text->view());
  }
  raiseInvalidMode();
}

QCoro::Task<void> DeviceAccess::save(SessionRecord record) {
  requireSessionRecord(record);
  QString mode = co_await protection();
  if (mode == protection_mode::kLegacy && !m_legacy) mode = protection_mode::kNone;
  if (mode == protection_mode::kNone) {
    co_await m_local->write(kDirectAccount, sessionRecordText(record));
    co_await writeMode(protection_mode::kNone);
  } else if (mode == protection_mode::kPin) {
    co_await m_pin.save(std::move(record));
  } else if (mode == protection_mode::kDevice) {
    co_await m_pin.save(record);
    co_await writeProtected(sessionRecordText(record));
  } else if (mode == protection_mode::kLegacy) {
    co_await writeProtected(sessionRecordText(record));
  } else {
    raiseInvalidMode();
  }
}

QCoro::Task<void> DeviceAccess::configure(SessionRecord record, QString mode) {
  if (mode != protection_mode::kNone && mode != protection_mode::kPin && mode != protection_mode::kDevice)
    raiseInvalidMode();
  requireSessionRecord(record);
  if (mode == protection_mode::kNone) {
    co_await m_local->write(kDirectAccount, sessionRecordText(record));
  } else {
    co_await m_pin.save(record);
    if (mode == protection_mode::kDevice) co_await writeProtected(sessionRecordText(record));
    co_await m_local->remove(kDirectAccount);
  }
  co_await writeMode(mode);
}

QCoro::Task<void> DeviceAccess::forget() {
  co_await m_protected->remove(kActiveAccount);
  co_await m_pin.forget();
  co_await m_local->remove(kDirectAccount);
  co_await m_local->remove(kProtectionMode);
  m_legacy = false;
}

QCoro::Task<void> DeviceAccess::requireProtectedStore() {
  auto checking = m_protectedAvailable();
  const bool available = co_await checking;
  if (!available) raiseProtectedStoreUnavailable();
}

QCoro::Task<std::optional<SecretBytes>> DeviceAccess::readProtected() {
  // A named task: GCC 12 leaks a temporary awaited task whose coroutine ended in a failure.
  auto requiring = requireProtectedStore();
  co_await requiring;
  try {
    co_return co_await m_protected->read(kActiveAccount);
  } catch (const PlatformFailure& failure) {
    raiseProtectedStoreFailure(failure);
  }
}

QCoro::Task<void> DeviceAccess::writeProtected(SecretBytes recordText) {
  auto requiring = requireProtectedStore();
  co_await requiring;
  try {
    co_await m_protected->write(kActiveAccount, std::move(recordText));
  } catch (const PlatformFailure& failure) {
    raiseProtectedStoreFailure(failure);
  }
}

QCoro::Task<void> DeviceAccess::writeMode(QString mode) {
  co_await m_local->write(kProtectionMode, SecretBytes::fromText(mode.toStdString()));
}

}  // namespace kd
