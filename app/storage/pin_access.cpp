#include "storage/pin_access.h"

#include <sodium.h>

#include <QString>
#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

#include "core/base64.h"
#include "core/failures.h"
#include "crypto/domain_strings.h"
#include "crypto/envelope.h"
#include "crypto/password_key.h"
#include "crypto/record_fields.h"
#include "crypto/vault_crypto.h"
#include "storage/pin_lockout.h"

namespace kd {
namespace {

const QString kPinAccount = QStringLiteral("pin_account");
const QString kPinAttempts = QStringLiteral("pin_attempts");
constexpr std::size_t kPinDigits = 6;

bool isPin(const SecretBytes& pin) {
  return pin.size() == kPinDigits && std::all_of(pin.data(), pin.data() + pin.size(),
                                                 [](unsigned char c) { return c >= '0' && c <= '9'; });
}

Json parseStored(const std::optional<SecretBytes>& text) {
  if (!text) return Json::object();
  Json value = Json::parse(text->view(), nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) raiseInvalidLocalRecord();
  return value;
}

// The salt of a PIN record, checked: 16 bytes of Base64.
std::vector<unsigned char> saltOf(const Json& record) {
  const auto salt = record.find("salt");
  if (salt == record.end() || !salt->is_string()) raiseInvalidLocalRecord();
  std::vector<unsigned char> bytes;
  try {
    bytes = fromBase64(salt->get_ref<const std::string&>());
  } catch (const FormatFailure&) {
    raiseInvalidLocalRecord();
  }
  if (bytes.size() != password_kdf::kSaltBytes) raiseInvalidLocalRecord();
  return bytes;
}

// Refuses a damaged "box" before the attempt is counted: only a wrong PIN costs an attempt.
const Json& boxOf(const Json& record) {
  const auto box = record.find("box");
  if (box == record.end()) raiseInvalidLocalRecord();
  try {
    readEnvelope(*box);
  } catch (const Failure&) {
    raiseInvalidLocalRecord();
  }
  return *box;
}

// deriveAsync takes the PIN as a QString. This one is its only copy, and it is overwritten as
// soon as the derivation has let go of it.
QCoro::Task<GuardedKey> derivePinKey(const VaultCrypto& crypto, SecretBytes pin,
                                     std::vector<unsigned char> salt) {
  QString text =
      QString::fromLatin1(reinterpret_cast<const char*>(pin.data()), static_cast<qsizetype>(pin.size()));
  pin.wipe();
  struct Scrub {
    QString& text;
    ~Scrub() { sodium_memzero(text.data(), static_cast<std::size_t>(text.size()) * sizeof(QChar)); }
  } scrub{text};
  GuardedKey key = co_await crypto.deriveAsync(text, std::move(salt));
  co_return key;
}

}  // namespace

PinAccess::PinAccess(const VaultCrypto& crypto, SecureStore& localStore, PinPrompt prompt, const Clock& clock)
    : m_crypto(crypto), m_store(localStore), m_prompt(std::move(prompt)), m_clock(clock) {}

QCoro::Task<bool> PinAccess::exists() {
  co_return co_await m_store.contains(kPinAccount);
}

QCoro::Task<SessionRecord> PinAccess::read() {
  lock();
  const quint64 locks = m_locks;
  Opened opened = co_await open();
  hold(std::move(opened.pinKey), locks);
  co_return std::move(opened.record);
}

QCoro::Task<void> PinAccess::save(SessionRecord record) {
  requireSessionRecord(record);
  const quint64 locks = m_locks;
  PinKey pinKey;
  if (m_key.holdsKey()) {
    pinKey = PinKey{m_key.copy(), m_salt};
  } else if (co_await exists()) {
    pinKey = std::move((co_await open()).pinKey);
  } else {
    pinKey = co_await create();
  }
  Json box = [&] {
    const SecretBytes plaintext = sessionRecordText(record);
    return m_crypto.encrypt(plaintext.view(), pinKey.key, domain::kDevicePin);
  }();
  const Json pinRecord{{"version", 1}, {"salt", pinKey.salt}, {"box", std::move(box)}};
  if (!m_key.holdsKey()) hold(std::move(pinKey), locks);
  co_await m_store.write(kPinAccount, SecretBytes::fromText(dumpJson(pinRecord)));
}

QCoro::Task<void> PinAccess::forget() {
  lock();
  co_await m_store.remove(kPinAccount);
  co_await m_store.remove(kPinAttempts);
  lock();
}

void PinAccess::lock() {
  ++m_locks;
  m_key.dispose();
  m_salt.clear();
}

void PinAccess::hold(PinKey pinKey, quint64 locksAtStart) {
  if (m_locks != locksAtStart) return;
  m_key = std::move(pinKey.key);
  m_salt = std::move(pinKey.salt);
}

QCoro::Task<PinAccess::Opened> PinAccess::open() {
  const std::optional<SecretBytes> stored = co_await m_store.read(kPinAccount);
  if (!stored) throw FormatFailure(QStringLiteral("Crie seu PIN ao entrar na conta."));
  const Json record = parseStored(stored);
  if (!record.is_object()) raiseInvalidLocalRecord();
  if (record::integerField(record, "version") != 1) raiseIncompatibleLocalRecord();

  const std::optional<PinAttempts> attempts =
      readPinAttempts(parseStored(co_await m_store.read(kPinAttempts)));
  if (!attempts) raiseInvalidLocalRecord();
  const qint64 remainingMs = attempts->untilMs - m_clock.nowMs();
  if (remainingMs > 0) {
    throw FormatFailure(QStringLiteral("Muitas tentativas. Aguarde %1 segundos para tentar novamente.")
                            .arg((remainingMs + 999) / 1000));
  }

  SecretBytes pin = co_await askPin(false);
  std::vector<unsigned char> salt = saltOf(record);
  const Json& box = boxOf(record);
  GuardedKey key = co_await derivePinKey(m_crypto, std::move(pin), std::move(salt));

  const qint64 attempt = attempts->count + (attempts->count < std::numeric_limits<qint64>::max() ? 1 : 0);
  const qint64 waitSeconds = pinWaitSeconds(attempt);
  co_await writeAttempts(attempt, m_clock.nowMs() + waitSeconds * 1000);

  std::optional<SecretBytes> plaintext;
  try {
    plaintext = m_crypto.decrypt(box, key, domain::kDevicePin);
  } catch (const CryptoFailure&) {
    key.dispose();
  }
  if (!plaintext) {
    if (waitSeconds > 0) {
      throw FormatFailure(
          QStringLiteral("PIN incorreto. Aguarde %1 segundos para tentar novamente.").arg(waitSeconds));
    }
    throw FormatFailure(QStringLiteral("PIN incorreto. Tente novamente."));
  }
  SessionRecord saved = readSessionRecord(plaintext->view());
  plaintext.reset();
  co_await writeAttempts(0, 0);
  co_return Opened{std::move(saved), PinKey{std::move(key), record.at("salt").get<std::string>()}};
}

QCoro::Task<PinAccess::PinKey> PinAccess::create() {
  SecretBytes pin = co_await askPin(true);
  std::vector<unsigned char> salt(password_kdf::kSaltBytes);
  randombytes_buf(salt.data(), salt.size());
  std::string saltText = toBase64(salt);
  GuardedKey key = co_await derivePinKey(m_crypto, std::move(pin), std::move(salt));
  co_return PinKey{std::move(key), std::move(saltText)};
}

QCoro::Task<SecretBytes> PinAccess::askPin(bool creating) {
  std::optional<SecretBytes> pin = co_await m_prompt(creating);
  if (!pin) throw FormatFailure(QStringLiteral("Desbloqueio cancelado."));
  if (!isPin(*pin)) throw FormatFailure(QStringLiteral("Use um PIN de 6 dígitos."));
  co_return std::move(*pin);
}

QCoro::Task<void> PinAccess::writeAttempts(qint64 count, qint64 untilMs) {
  co_await m_store.write(kPinAttempts, SecretBytes::fromText(dumpJson(pinAttemptsRecord({count, untilMs}))));
}

}  // namespace kd
