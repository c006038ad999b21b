/*
 * Tests PinAccess, which stores an access record encrypted under a key derived from a six-digit
 * PIN and a stored salt. It holds that key until lock and counts wrong PINs in an attempt record
 * with a count and an "until" wall time in milliseconds. It also tests pinWaitSeconds, the wait
 * schedule after repeated wrong PINs. Before each test, init builds a fresh store and prompt and
 * sets the manual clock to a fixed time. Tests then move the clock to step through waits and check
 * the attempt record after each read.
 */
#include <QTest>
#include <vector>

#include "crypto/vault_crypto.h"
#include "device_fixture.h"
#include "formats/base64.h"
#include "formats/domain_strings.h"
#include "manual_clock.h"
#include "storage/memory_store.h"
#include "storage/pin_access.h"
#include "storage/pin_lockout.h"

using namespace kd;
using namespace kd::test;

namespace {

// Keys in the single store: the encrypted record and the attempt record.
const QString kPinAccount = QStringLiteral("pin_account");
const QString kPinAttempts = QStringLiteral("pin_attempts");

// A missing key yields a null Json, so an absent record shows as null in comparisons.
Json stored(const MemoryStore& store, const QString& key) {
  const auto text = store.text(key);
  return text ? parseJson(*text) : Json();
}

// A PIN record whose parts are well-formed but that nobody can open.
Json unopenablePinRecord() {
  // The sizes pass the shape checks: the damaged-record rows reject a 15-byte salt and an 8-byte
  // nonce, and 24 bytes is the XChaCha20-Poly1305 nonce size. Any six-digit PIN is therefore
  // checked and counted as wrong.
  const std::vector<unsigned char> salt(16, 7), nonce(24, 1), ciphertext(40, 2);
  return Json{{"version", 1},
              {"salt", toBase64(salt)},
              {"box", Json{{"version", 1},
                           {"algorithm", "xchacha20poly1305"},
                           {"nonce", toBase64(nonce)},
                           {"ciphertext", toBase64(ciphertext)}}}};
}

}  // namespace

class PinAccessTest : public QObject {
  Q_OBJECT

 private:
  VaultCrypto m_crypto;
  ManualClock m_clock;
  // Owned by the test and passed to PinAccess by reference; init reassigns it in place so the
  // reference stays valid.
  MemoryStore m_store;
  ScriptedPrompt m_prompt;
  std::unique_ptr<PinAccess> m_pin;

  // Reads with `pin` typed into the prompt; returns the failure text, "" on success.
  QString readWith(const std::string& pin) {
    // Queues the typed PIN, then reads.
    m_prompt.answer(pin);
    return failureOf(m_pin->read());
  }
  void expectAttempts(qint64 count, qint64 untilMs) {
    // Compares the whole attempt record, so extra or missing fields also fail.
    QCOMPARE(show(stored(m_store, kPinAttempts)), show(Json{{"count", count}, {"until", untilMs}}));
  }

 private slots:
  void init() {
    m_store = MemoryStore();
    m_prompt = ScriptedPrompt();
    // A fixed nonzero start makes the expected "until" values exact.
    m_clock.setWallTime(1'700'000'000'000);
    m_pin = std::make_unique<PinAccess>(m_crypto, m_store, m_prompt.prompt(), m_clock);
  }

  void waitTable_data() {
    QTest::addColumn<qint64>("attempt");
    QTest::addColumn<qint64>("seconds");
    // Attempts 1 to 4 cost no wait. From the fifth on the wait doubles from 30 seconds: 11 gives
    // 1920, and 12 would give 3840, so it is capped at 3600, which also holds for a count of one
    // million.
    const std::vector<std::pair<qint64, qint64>> table{{1, 0},     {4, 0},     {5, 30},    {6, 60},
                                                       {7, 120},   {8, 240},   {9, 480},   {10, 960},
                                                       {11, 1920}, {12, 3600}, {13, 3600}, {1000000, 3600}};
    for (const auto& [attempt, seconds] : table)
      QTest::addRow("attempt %lld", static_cast<long long>(attempt)) << attempt << seconds;
  }
  void waitTable() {
    QFETCH(qint64, attempt);
    QFETCH(qint64, seconds);
    QCOMPARE(pinWaitSeconds(attempt), seconds);
  }

  // A new PIN is asked once in create mode; the record opens with the PIN key and the vault's
  // associated data; the key is held until lock.
  void createdPinOpensAndKeyIsHeldUntilLock() {
    m_prompt.answer("482916");
    awaitTask(m_pin->save(sampleRecord()));
    // true means the prompt was opened in create mode.
    QCOMPARE(m_prompt.asked(), QList<bool>{true});
    QVERIFY(m_pin->holdsKey());

    const Json record = stored(m_store, kPinAccount);
    QCOMPARE(record.at("version").get<int>(), 1);
    const std::vector<unsigned char> salt = fromBase64(record.at("salt").get<std::string>());
    QCOMPARE(salt.size(), std::size_t(16));
    // The PIN is derived as UTF-16 text with the stored salt, and kDevicePin is the domain passed
    // when decrypting, so both must match what PinAccess used.
    const GuardedKey key = m_crypto.derive(u"482916", salt);
    const SecretBytes plain = m_crypto.decrypt(record.at("box"), key, domain::kDevicePin);
    QCOMPARE(show(parseJson(plain.view())), show(sampleRecord()));

    // With the key held, the save asks nothing, and the stored box differs from the first one.
    awaitTask(m_pin->save(sampleRecord("token-2")));
    QCOMPARE(m_prompt.asked().size(), 1);
    QVERIFY(stored(m_store, kPinAccount).at("box") != record.at("box"));

    m_pin->lock();
    QVERIFY(!m_pin->holdsKey());
    m_prompt.answer("482916");
    // After lock, saving asks for the existing PIN (false = not create), keeps the same salt and
    // writes a reset attempt record.
    awaitTask(m_pin->save(sampleRecord("token-3")));
    QCOMPARE(m_prompt.asked(), (QList<bool>{true, false}));
    QCOMPARE(show(stored(m_store, kPinAccount).at("salt")), show(record.at("salt")));
    expectAttempts(0, 0);

    m_prompt.answer("482916");
    QCOMPARE(show(awaitTask(m_pin->read())), show(sampleRecord("token-3")));

    // Forget removes both records and the held key; a later read reports that no PIN exists.
    awaitTask(m_pin->forget());
    QVERIFY(!m_store.has(kPinAccount));
    QVERIFY(!m_store.has(kPinAttempts));
    QVERIFY(!m_pin->holdsKey());
    QVERIFY(!awaitTask(m_pin->exists()));
    QCOMPARE(failureOf(m_pin->read()), QStringLiteral("Crie seu PIN ao entrar na conta."));
  }

  void lockoutEscalates() {
    m_prompt.answer("111111");
    awaitTask(m_pin->save(sampleRecord()));
    m_pin->lock();
    // While fewer than five attempts have failed, "until" is set to the current time, that is, no
    // wait.
    const qint64 start = m_clock.nowMs();

    for (qint64 attempt = 1; attempt <= 4; ++attempt) {
      QCOMPARE(readWith("222222"), QStringLiteral("PIN incorreto. Tente novamente."));
      expectAttempts(attempt, start);
    }
    // The fifth wrong PIN sets until = start + 30 000 ms.
    QCOMPARE(readWith("222222"), QStringLiteral("PIN incorreto. Aguarde 30 segundos para tentar novamente."));
    expectAttempts(5, start + 30'000);

    // Within the wait no PIN is asked, and the wait is rounded up to whole seconds.
    const int asked = m_prompt.asked().size();
    QCOMPARE(failureOf(m_pin->read()),
             QStringLiteral("Muitas tentativas. Aguarde 30 segundos para tentar novamente."));
    // Remaining time is rounded up: 10.5 s elapsed leaves 19.5 s, shown as 20; 29.999 s leaves 1
    // ms, shown as 1.
    m_clock.setWallTime(start + 10'500);
    QCOMPARE(failureOf(m_pin->read()),
             QStringLiteral("Muitas tentativas. Aguarde 20 segundos para tentar novamente."));
    m_clock.setWallTime(start + 29'999);
    QCOMPARE(failureOf(m_pin->read()),
             QStringLiteral("Muitas tentativas. Aguarde 1 segundos para tentar novamente."));
    QCOMPARE(m_prompt.asked().size(), asked);
    // Reads refused during the wait neither open the prompt nor change the record.
    expectAttempts(5, start + 30'000);

    // At exactly "until" the PIN is asked again; the sixth miss waits 60 s, so until = start + 30
    // 000 + 60 000.
    m_clock.setWallTime(start + 30'000);
    QCOMPARE(readWith("222222"), QStringLiteral("PIN incorreto. Aguarde 60 segundos para tentar novamente."));
    expectAttempts(6, start + 90'000);

    // From the eleventh attempt on: 1920 seconds, then 3600 for every later one.
    m_store.put(kPinAttempts, R"({"count":10,"until":0})");
    QCOMPARE(readWith("222222"),
             QStringLiteral("PIN incorreto. Aguarde 1920 segundos para tentar novamente."));
    for (qint64 attempt = 12; attempt <= 13; ++attempt) {
      // Jumps to each stored "until" so the next read is allowed.
      m_clock.setWallTime(stored(m_store, kPinAttempts).at("until").get<qint64>());
      QCOMPARE(readWith("222222"),
               QStringLiteral("PIN incorreto. Aguarde 3600 segundos para tentar novamente."));
      expectAttempts(attempt, m_clock.nowMs() + 3'600'000);
    }

    // The right PIN after the wait resets the record and opens.
    m_clock.setWallTime(stored(m_store, kPinAttempts).at("until").get<qint64>());
    // An empty text means success: the attempt record resets to 0, 0 and the key is held.
    QCOMPARE(readWith("111111"), QString());
    expectAttempts(0, 0);
    QVERIFY(m_pin->holdsKey());
  }

  // The wait is measured on the device's wall clock: set back it grows, set forward it ends.
  void clockSetBackAndForward() {
    m_store.put(kPinAccount, dumpJson(unopenablePinRecord()));
    const qint64 until = m_clock.nowMs() + 30'000;
    m_store.put(kPinAttempts, dumpJson(Json{{"count", 5}, {"until", until}}));

    // One hour before "until", the reported wait is the full 3600 s, computed as until minus now
    // and not limited to the 30 s once scheduled.
    m_clock.setWallTime(until - 3'600'000);
    QCOMPARE(failureOf(m_pin->read()),
             QStringLiteral("Muitas tentativas. Aguarde 3600 segundos para tentar novamente."));
    QVERIFY(m_prompt.asked().isEmpty());

    m_clock.setWallTime(until + 86'400'000);
    // Past the wait, the prompt opens, but no answer is queued, so it acts as a cancel and the
    // attempt record is left unchanged.
    QCOMPARE(failureOf(m_pin->read()), QStringLiteral("Desbloqueio cancelado."));
    QCOMPARE(m_prompt.asked(), QList<bool>{false});
    QCOMPARE(show(stored(m_store, kPinAttempts)), show(Json{{"count", 5}, {"until", until}}));
  }

  // A PIN that is not six digits, or a cancelled prompt, leaves the attempt record alone.
  void refusedInputIsNotCounted_data() {
    QTest::addColumn<std::optional<std::string>>("typed");
    QTest::addColumn<QString>("message");
    const QString format = QStringLiteral("Use um PIN de 6 dígitos.");
    QTest::newRow("five digits") << std::optional<std::string>("12345") << format;
    QTest::newRow("seven digits") << std::optional<std::string>("1234567") << format;
    QTest::newRow("a letter") << std::optional<std::string>("12a456") << format;
    QTest::newRow("a space") << std::optional<std::string>("12345 ") << format;
    // Non-ASCII digit characters are refused like letters.
    QTest::newRow("other digits") << std::optional<std::string>("\u0661\u0662\u0663\u0664\u0665\u0666")
                                  << format;
    QTest::newRow("empty") << std::optional<std::string>("") << format;
    QTest::newRow("cancelled") << std::optional<std::string>() << QStringLiteral("Desbloqueio cancelado.");
  }
  void refusedInputIsNotCounted() {
    QFETCH(std::optional<std::string>, typed);
    QFETCH(QString, message);
    // Seeds two earlier misses so an uncounted read is visible as an unchanged record text.
    m_store.put(kPinAccount, dumpJson(unopenablePinRecord()));
    m_store.put(kPinAttempts, R"({"count":2,"until":0})");
    m_prompt.answer(typed);
    QCOMPARE(failureOf(m_pin->read()), message);
    QCOMPARE(m_store.text(kPinAttempts), std::optional<std::string>(R"({"count":2,"until":0})"));

    // Creating a PIN refuses the same input and writes nothing.
    MemoryStore empty;
    // A second PinAccess over an empty store shares the prompt, so the same input goes through the
    // create path.
    PinAccess creating(m_crypto, empty, m_prompt.prompt(), m_clock);
    m_prompt.answer(typed);
    QCOMPARE(failureOf(creating.save(sampleRecord())), message);
    // The refused creation writes nothing and holds no key.
    QCOMPARE(empty.size(), std::size_t(0));
    QVERIFY(!creating.holdsKey());
  }

  // A damaged or foreign record gives a sentence, costs no attempt and is never deleted.
  void damagedRecords_data() {
    QTest::addColumn<QString>("pinAccount");
    QTest::addColumn<QString>("attempts");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("prompted");
    const QString invalid = QStringLiteral("Proteção local inválida.");
    const QString foreign = QStringLiteral("Proteção local incompatível.");
    Json record = unopenablePinRecord();
    // A discarded Json value passed to this helper means "erase this key"; any other value
    // replaces it.
    const auto with = [&record](const char* key, Json value) {
      Json changed = record;
      if (value.is_discarded())
        changed.erase(key);
      else
        changed[key] = std::move(value);
      return QString::fromStdString(dumpJson(changed));
    };
    const QString good = QString::fromStdString(dumpJson(record));
    const QString noAttempts;
    // Rows with prompted false fail before the prompt opens: the JSON shape, the version and the
    // attempt record are checked before any PIN is asked.
    QTest::newRow("not json") << QStringLiteral("{\"version\":1,") << noAttempts << invalid << false;
    QTest::newRow("not an object") << QStringLiteral("[1]") << noAttempts << invalid << false;
    QTest::newRow("version 2") << with("version", 2) << noAttempts << foreign << false;
    // A version given as the text "1" or left out counts as foreign, not invalid.
    QTest::newRow("version text") << with("version", "1") << noAttempts << foreign << false;
    QTest::newRow("no version") << with("version", Json(Json::value_t::discarded)) << noAttempts << foreign
                                << false;
    QTest::newRow("attempts damaged") << good << QStringLiteral("{\"count\":\"x\"}") << invalid << false;
    QTest::newRow("attempts negative")
        << good << QStringLiteral("{\"count\":-1,\"until\":0}") << invalid << false;
    QTest::newRow("attempts not json") << good << QStringLiteral("nope") << invalid << false;
    // Rows with prompted true fail only after the prompt, when the salt and box are decoded.
    QTest::newRow("short salt") << with("salt", toBase64(std::vector<unsigned char>(15, 1))) << noAttempts
                                << invalid << true;
    QTest::newRow("salt not base64") << with("salt", "***") << noAttempts << invalid << true;
    QTest::newRow("salt missing") << with("salt", Json(Json::value_t::discarded)) << noAttempts << invalid
                                  << true;
    QTest::newRow("box missing") << with("box", Json(Json::value_t::discarded)) << noAttempts << invalid
                                 << true;
    QTest::newRow("box not an object") << with("box", "x") << noAttempts << invalid << true;
    Json shortNonce = record.at("box");
    shortNonce["nonce"] = toBase64(std::vector<unsigned char>(8, 1));
    QTest::newRow("box short nonce") << with("box", shortNonce) << noAttempts << invalid << true;
  }
  void damagedRecords() {
    QFETCH(QString, pinAccount);
    QFETCH(QString, attempts);
    QFETCH(QString, message);
    QFETCH(bool, prompted);
    // An empty attempts column leaves no attempt record, so the test can also check that none was
    // created.
    m_store.put(kPinAccount, pinAccount.toStdString());
    if (!attempts.isEmpty()) m_store.put(kPinAttempts, attempts.toStdString());
    m_prompt.answer("123456");
    QCOMPARE(failureOf(m_pin->read()), message);
    QCOMPARE(m_prompt.asked().size(), prompted ? 1 : 0);
    // The damaged record text is kept exactly, and the attempt record is neither changed nor
    // created.
    QCOMPARE(m_store.text(kPinAccount), std::optional<std::string>(pinAccount.toStdString()));
    if (attempts.isEmpty())
      QVERIFY(!m_store.has(kPinAttempts));
    else
      QCOMPARE(m_store.text(kPinAttempts), std::optional<std::string>(attempts.toStdString()));
  }

  // A lock while the PIN dialog is open wins: the record is returned, but no key stays held.
  void lockDuringPromptDropsTheKey() {
    m_prompt.answer("135790");
    awaitTask(m_pin->save(sampleRecord()));
    m_pin->lock();
    // The action runs once, at the read's prompt, so lock() lands between the question and the
    // answer.
    m_prompt.whileOpen([this] { m_pin->lock(); });
    m_prompt.answer("135790");
    QCOMPARE(show(awaitTask(m_pin->read())), show(sampleRecord()));
    // The read still returns the record, but the lock made during the prompt leaves no key held.
    QVERIFY(!m_pin->holdsKey());
  }

  // A failing store is reported as it failed and leaves the record in place.
  void storeFailurePropagates() {
    m_store.put(kPinAccount, dumpJson(unopenablePinRecord()));
    // Reading the attempt record fails first, so the prompt never opens and the failure surfaces
    // unchanged as PlatformFailure.
    m_store.failOn(MemoryStore::Operation::Read, kPinAttempts, QStringLiteral("STORE_ERROR"),
                   QStringLiteral("x"));
    QVERIFY_THROWS_EXCEPTION(PlatformFailure, awaitTask(m_pin->read()));
    QVERIFY(m_prompt.asked().isEmpty());
    QVERIFY(m_store.has(kPinAccount));
  }
};

// Generates a main that runs the tests without a GUI application; the moc include is required
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(PinAccessTest)
#include "tst_pin_access.moc"
