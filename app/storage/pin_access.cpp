/*
 * Keeps the session record in the local store under "pin_account", encrypted with a key derived
 * from a six-digit PIN and a stored salt, and counts failed tries under "pin_attempts". open reads
 * the record, refuses while a wait is running, asks for the PIN, derives the key, stores the
 * raised attempt count and its wait, and only then decrypts; success resets the count. After read
 * or save, the key and salt stay in memory so later saves do not prompt. lock drops them and
 * advances m_locks, so a key from an operation begun before the lock is discarded.
 */
#include "storage/pin_access.h"

#include <sodium.h>

#include <QString>
#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

#include "core/failures.h"
#include "core/json_fields.h"
#include "crypto/envelope.h"
#include "crypto/password_key.h"
#include "crypto/vault_crypto.h"
#include "formats/base64.h"
#include "formats/domain_strings.h"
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

// An absent entry becomes an empty object; text that does not parse raises an invalid-record
// failure instead of reading as absent.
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

}  // namespace

PinAccess::PinAccess(const VaultCrypto& crypto, SecureStore& localStore, PinPrompt prompt, const Clock& clock)
    : m_crypto(crypto), m_store(localStore), m_prompt(std::move(prompt)), m_clock(clock) {}

QCoro::Task<bool> PinAccess::exists() {
  auto lookingForRecord = m_store.contains(kPinAccount);
  const bool found = co_await lookingForRecord;
  co_return found;
}

QCoro::Task<SessionRecord> PinAccess::read() {
  // Locking first drops any held key, so read always prompts. The count captured next lets hold
  // reject the key if lock runs during the awaits.
  lock();
  const quint64 locks = m_locks;
  auto opening = open();
  Opened opened = co_await opening;
  hold(std::move(opened.pinKey), locks);
  co_return std::move(opened.record);
}

QCoro::Task<void> PinAccess::save(SessionRecord record) {
  requireSessionRecord(record);
  const quint64 locks = m_locks;
  PinKey pinKey;
  // A held key is reused with its salt, so the new record is written without a prompt.
  if (m_key.holdsKey()) {
    pinKey = PinKey{m_key.copy(), m_salt};
  } else {
    auto lookingForRecord = exists();
    const bool found = co_await lookingForRecord;
    if (found) {
      auto opening = open();
      Opened opened = co_await opening;
      pinKey = std::move(opened.pinKey);
    } else {
      auto creating = create();
      pinKey = co_await creating;
    }
  }
  Json box = [&] {
    // The plaintext lives only inside this lambda, so it is destroyed as soon as it has been
    // encrypted.
    const SecretBytes plaintext = sessionRecordText(record);
    return m_crypto.encrypt(plaintext.view(), pinKey.key, domain::kDevicePin);
  }();
  const Json pinRecord{{"version", 1}, {"salt", pinKey.salt}, {"box", std::move(box)}};
  // When a key was already held, pinKey is a copy of it and is not stored again.
  if (!m_key.holdsKey()) hold(std::move(pinKey), locks);
  SecretBytes recordText = SecretBytes::fromText(dumpJson(pinRecord));
  auto writing = m_store.write(kPinAccount, std::move(recordText));
  co_await writing;
}

QCoro::Task<void> PinAccess::forget() {
  lock();
  auto removingRecord = m_store.remove(kPinAccount);
  co_await removingRecord;
  auto removingAttempts = m_store.remove(kPinAttempts);
  co_await removingAttempts;
  // The second lock advances m_locks again, so an open that began during the removals does not
  // keep its key.
  lock();
}

void PinAccess::lock() {
  ++m_locks;
  m_key.dispose();
  m_salt.clear();
}

void PinAccess::hold(PinKey pinKey, quint64 locksAtStart) {
  // A lock after the operation began leaves nothing held.
  if (m_locks != locksAtStart) return;
  m_key = std::move(pinKey.key);
  m_salt = std::move(pinKey.salt);
}

QCoro::Task<PinAccess::Opened> PinAccess::open() {
  auto readingRecord = m_store.read(kPinAccount);
  const std::optional<SecretBytes> stored = co_await readingRecord;
  if (!stored) throw FormatFailure(QStringLiteral("Crie seu PIN ao entrar na conta."));
  const Json record = parseStored(stored);
  if (!record.is_object()) raiseInvalidLocalRecord();
  // Only version 1 is understood; any other value, or a missing one, is refused as incompatible.
  if (record::integerField(record, "version") != 1) raiseIncompatibleLocalRecord();

  auto readingAttempts = m_store.read(kPinAttempts);
  const std::optional<SecretBytes> storedAttempts = co_await readingAttempts;
  const std::optional<PinAttempts> attempts = readPinAttempts(parseStored(storedAttempts));
  if (!attempts) raiseInvalidLocalRecord();
  const qint64 remainingMs = attempts->untilMs - m_clock.nowMs();
  if (remainingMs > 0) {
    // Seconds round up: 1500 ms left reports 2 seconds, and 1000 ms reports 1.
    throw FormatFailure(QStringLiteral("Muitas tentativas. Aguarde %1 segundos para tentar novamente.")
                            .arg((remainingMs + 999) / 1000));
  }

  auto asking = askPin(false);
  SecretBytes pin = co_await asking;
  std::vector<unsigned char> salt = saltOf(record);
  const Json& box = boxOf(record);
  auto deriving = derivePinKey(std::move(pin), std::move(salt));
  GuardedKey key = co_await deriving;

  // The count stops at the largest qint64 instead of overflowing.
  const qint64 attempt = attempts->count + (attempts->count < std::numeric_limits<qint64>::max() ? 1 : 0);
  const qint64 waitSeconds = pinWaitSeconds(attempt);
  auto counting = writeAttempts(attempt, m_clock.nowMs() + waitSeconds * 1000);
  // The attempt and its wait are stored before decryption, so a wrong PIN is already counted when
  // the failure is raised.
  co_await counting;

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
  // Only a correct PIN clears the count and the wait.
  auto resetting = writeAttempts(0, 0);
  co_await resetting;
  // The Base64 salt text is returned with the key, so save can rebuild the record under the same
  // salt.
  co_return Opened{std::move(saved), PinKey{std::move(key), record.at("salt").get<std::string>()}};
}

QCoro::Task<PinAccess::PinKey> PinAccess::create() {
  auto asking = askPin(true);
  SecretBytes pin = co_await asking;
  std::vector<unsigned char> salt(password_kdf::kSaltBytes);
  // Each new PIN gets a fresh random salt of password_kdf::kSaltBytes bytes.
  randombytes_buf(salt.data(), salt.size());
  std::string saltText = toBase64(salt);
  auto deriving = derivePinKey(std::move(pin), std::move(salt));
  GuardedKey key = co_await deriving;
  co_return PinKey{std::move(key), std::move(saltText)};
}

QCoro::Task<SecretBytes> PinAccess::askPin(bool creating) {
  auto prompting = m_prompt(creating);
  std::optional<SecretBytes> pin = co_await prompting;
  if (!pin) throw FormatFailure(QStringLiteral("Desbloqueio cancelado."));
  // Exactly six ASCII digits: "123456" passes, while "12345" and "12345a" are refused.
  if (!isPin(*pin)) throw FormatFailure(QStringLiteral("Use um PIN de 6 dígitos."));
  co_return std::move(*pin);
}

// deriveAsync takes the PIN as a QString. This one is its only copy, and it is overwritten as
// soon as the derivation has let go of it.
QCoro::Task<GuardedKey> PinAccess::derivePinKey(SecretBytes pin, std::vector<unsigned char> salt) const {
  // Latin-1 keeps the bytes unchanged, because isPin has already limited them to ASCII digits.
  QString text =
      QString::fromLatin1(reinterpret_cast<const char*>(pin.data()), static_cast<qsizetype>(pin.size()));
  pin.wipe();
  struct Scrub {
    QString& text;
    // Zeroes the QString's UTF-16 buffer, two bytes per character, when the coroutine ends.
    ~Scrub() { sodium_memzero(text.data(), static_cast<std::size_t>(text.size()) * sizeof(QChar)); }
  } scrub{text};
  // Declared after the scrub, so it goes first: its frame's share of the text is gone by then.
  auto deriving = m_crypto.deriveAsync(text, std::move(salt));
  GuardedKey key = co_await deriving;
  co_return key;
}

QCoro::Task<void> PinAccess::writeAttempts(qint64 count, qint64 untilMs) {
  // untilMs is the clock time before which open refuses to ask again; 0 means no wait.
  SecretBytes attemptsText = SecretBytes::fromText(dumpJson(pinAttemptsRecord({count, untilMs})));
  auto writing = m_store.write(kPinAttempts, std::move(attemptsText));
  co_await writing;
}

}  // namespace kd
