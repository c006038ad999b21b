/*
 * Tests DeviceAccess, which keeps a saved access record in one of three places: a plain local
 * record, a PIN-protected local record, or a protected store. A recorded protection mode decides
 * which place is used, and store failures are turned into Portuguese sentences for the user.
 * Before each test, init builds a fresh DeviceAccess over two in-memory stores, a scripted PIN
 * prompt and a manual clock. It keeps raw pointers to both stores so tests can seed values, inject
 * failures and inspect what was written. Whether the protected store is available is read from a
 * flag that tests may flip between steps. Records are compared as dumped JSON text.
 */
#include <QTest>

#include "crypto/vault_crypto.h"
#include "device_fixture.h"
#include "manual_clock.h"
#include "storage/device_access.h"
#include "storage/memory_store.h"

using namespace kd;
using namespace kd::test;

namespace {

// Keys the tests expect in the stores: direct_account, protection_mode and pin_account are checked
// in the local store, active_account in the protected one.
const QString kDirect = QStringLiteral("direct_account");
const QString kMode = QStringLiteral("protection_mode");
const QString kPinAccount = QStringLiteral("pin_account");
const QString kActive = QStringLiteral("active_account");

// Expected when an empty device is read, and when mode "device" is chosen while the protected
// store reports itself unavailable; messages are compared exactly.
const QString kUnavailable = QStringLiteral(
    "Configure a senha da sua conta do Mac para proteger o Keldora. O Touch ID também pode ser usado, quando "
    "disponível.");
// Expected for a cancel from the protected store, whether it comes as code USER_CANCELED or as
// STORE_ERROR with details "-128".
const QString kCancelled =
    QStringLiteral("Desbloqueio cancelado. Seu acesso continua salvo; tente novamente quando quiser.");
// Expected for protected-store failures that are neither a cancel nor one of the recognised
// unavailable codes, e.g. ACCESS_DENIED or STORE_ERROR with details "1".
const QString kOtherFailure = QStringLiteral(
    "Não foi possível acessar a proteção do dispositivo. Confirme o desbloqueio e tente novamente. Seu cofre "
    "não foi apagado.");

// The exact text the tests expect in a store, so equal records must dump to identical strings.
std::string text(const Json& record) {
  return dumpJson(record);
}

}  // namespace

class DeviceAccessTest : public QObject {
  Q_OBJECT

 private:
  VaultCrypto m_crypto;
  ManualClock m_clock;
  ScriptedPrompt m_prompt;
  // Non-owning: the stores move into DeviceAccess through Stores, so these pointers stay valid
  // only until the next init replaces m_device.
  MemoryStore* m_local = nullptr;
  MemoryStore* m_protected = nullptr;
  // Read by the availability coroutine at each call, not at construction, so a test can switch it
  // after the device is built.
  bool m_protectedAvailable = false;
  std::unique_ptr<DeviceAccess> m_device;

  // The recorded protection mode; as the tests show, "legacy" when nothing is recorded and "pin"
  // when only a PIN record is present.
  QString mode() { return awaitTask(m_device->protection()); }
  // A saved access in mode "pin" with PIN "246810", the PIN key no longer held.
  void startInPinMode() {
    // Queued before configure because switching to "pin" asks for a new PIN; the lock then drops
    // the derived key so the next read must prompt again.
    m_prompt.answer("246810");
    awaitTask(m_device->configure(sampleRecord(), protection_mode::kPin));
    m_device->lock();
  }

 private slots:
  void init() {
    // Replacing the prompt drops answers and the asked list left over from the previous test; the
    // prompt keeps its identity, so the lambda from prompt() still points at this member.
    m_prompt = ScriptedPrompt();
    m_protectedAvailable = false;
    auto local = std::make_unique<MemoryStore>();
    auto protectedStore = std::make_unique<MemoryStore>();
    // Raw pointers are taken before the unique_ptrs are moved into Stores.
    m_local = local.get();
    m_protected = protectedStore.get();
    // Copies the flag when the task runs, so each availability check sees the test's current
    // setting.
    auto available = [this]() -> QCoro::Task<bool> {
      const bool answer = m_protectedAvailable;
      co_return answer;
    };
    // Assigning a new device destroys the previous one together with the stores it owned.
    m_device = std::make_unique<DeviceAccess>(
        m_crypto, m_prompt.prompt(),
        DeviceAccess::Stores{std::move(local), std::move(protectedStore), available}, m_clock);
  }

  // Nothing saved: "legacy", no saved access; the first save stores direct entry.
  void emptyDeviceStartsInDirectEntry() {
    // With nothing stored, the mode is "legacy" and a read fails with the unavailable sentence
    // instead of returning nothing.
    QCOMPARE(mode(), protection_mode::kLegacy);
    QVERIFY(!awaitTask(m_device->hasSavedAccess()));
    QVERIFY(!awaitTask(m_device->opensDirectly()));
    QCOMPARE(failureOf(m_device->read()), kUnavailable);

    // A first save with no recorded mode writes the direct record and mode "none"; the protected
    // store and the prompt stay untouched.
    awaitTask(m_device->save(sampleRecord()));
    QCOMPARE(m_local->text(kDirect), std::optional<std::string>(text(sampleRecord())));
    QCOMPARE(m_local->text(kMode), std::optional<std::string>("none"));
    QVERIFY(awaitTask(m_device->opensDirectly()));
    QVERIFY(awaitTask(m_device->hasSavedAccess()));
    QCOMPARE(show(awaitTask(m_device->read())), show(sampleRecord()));
    QCOMPARE(m_protected->size(), std::size_t(0));
    QVERIFY(m_prompt.asked().isEmpty());
  }

  // Removing the mode leaves only the PIN record; protection() then infers "pin" from it, and
  // reading still goes through the PIN prompt.
  void pinRecordWithoutModeReportsPin() {
    startInPinMode();
    awaitTask(m_local->remove(kMode));
    QCOMPARE(mode(), protection_mode::kPin);
    QVERIFY(awaitTask(m_device->hasSavedAccess()));
    m_prompt.answer("246810");
    QCOMPARE(show(awaitTask(m_device->read())), show(sampleRecord()));
  }

  // Each row gives the target mode, protected-store availability, the PIN typed, an injected write
  // failure on active_account, the expected failure text, the mode afterwards and which of the
  // three records exist afterwards.
  void configure_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("protectedAvailable");
    QTest::addColumn<std::optional<std::string>>("typedPin");
    QTest::addColumn<QString>("protectedWriteFailure");
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("modeAfter");
    QTest::addColumn<bool>("directAfter");
    QTest::addColumn<bool>("pinAfter");
    QTest::addColumn<bool>("activeAfter");
    const std::optional<std::string> pin("975310");
    // An empty optional makes the scripted prompt answer as a cancelled dialog.
    const std::optional<std::string> cancel;
    const QString none = protection_mode::kNone;
    // Direct entry needs no PIN, so only the direct record remains.
    QTest::newRow("none") << none << false << cancel << QString() << QString() << none << true << false
                          << false;
    // Successful "pin": the direct record is removed and only the PIN record is kept.
    QTest::newRow("pin") << protection_mode::kPin << false << pin << QString() << QString()
                         << protection_mode::kPin << false << true << false;
    // A cancel during PIN creation gives this short sentence, not kCancelled, and leaves direct
    // entry in place.
    QTest::newRow("pin, prompt cancelled")
        << protection_mode::kPin << false << cancel << QString() << QStringLiteral("Desbloqueio cancelado.")
        << none << true << false << false;
    QTest::newRow("pin, not six digits")
        << protection_mode::kPin << false << std::optional<std::string>("12") << QString()
        << QStringLiteral("Use um PIN de 6 dígitos.") << none << true << false << false;
    // Even though the change fails, the PIN record written for "device" mode remains, while the
    // mode stays "none".
    QTest::newRow("device without protected store") << protection_mode::kDevice << false << pin << QString()
                                                    << kUnavailable << none << true << true << false;
    // Successful "device": both the PIN record and the protected copy exist and the direct record
    // is gone.
    QTest::newRow("device") << protection_mode::kDevice << true << pin << QString() << QString()
                            << protection_mode::kDevice << false << true << true;
    // An unknown target fails before any prompt, as the asked-count check below requires.
    QTest::newRow("unknown mode") << QStringLiteral("face") << true << pin << QString()
                                  << QStringLiteral("Proteção inválida.") << none << true << false << false;
    // Details "1" carry no special meaning here, so the code alone decides between the cancel
    // sentence and the generic one.
    QTest::newRow("device, verification cancelled")
        << protection_mode::kDevice << true << pin << QStringLiteral("USER_CANCELED") << kCancelled << none
        << true << true << false;
    QTest::newRow("device, protected store fails")
        << protection_mode::kDevice << true << pin << QStringLiteral("STORE_ERROR") << kOtherFailure << none
        << true << true << false;
  }
  // Starting from direct entry, each target mode; a failed change keeps the recorded mode and the
  // direct record.
  void configure() {
    QFETCH(QString, target);
    QFETCH(bool, protectedAvailable);
    QFETCH(std::optional<std::string>, typedPin);
    QFETCH(QString, protectedWriteFailure);
    QFETCH(QString, failure);
    QFETCH(QString, modeAfter);
    QFETCH(bool, directAfter);
    QFETCH(bool, pinAfter);
    QFETCH(bool, activeAfter);
    // Starts from direct entry so each row changes away from mode "none".
    awaitTask(m_device->save(sampleRecord()));
    m_protectedAvailable = protectedAvailable;
    // Queued even for targets that never prompt; leftovers are discarded by the next init.
    m_prompt.answer(typedPin);
    if (!protectedWriteFailure.isEmpty())
      m_protected->failOn(MemoryStore::Operation::Write, kActive, protectedWriteFailure, QStringLiteral("1"));

    // Configures with token-2 so the checks below can tell the new record from the one saved
    // first.
    QCOMPARE(failureOf(m_device->configure(sampleRecord("token-2"), target)), failure);
    QCOMPARE(mode(), modeAfter);
    QCOMPARE(m_local->has(kDirect), directAfter);
    QCOMPARE(m_local->has(kPinAccount), pinAfter);
    QCOMPARE(m_protected->has(kActive), activeAfter);
    // Exactly one prompt for "pin" and "device", failed rows included; none for any other target,
    // "face" included.
    QCOMPARE(m_prompt.asked().size(),
             target == protection_mode::kPin || target == protection_mode::kDevice ? 1 : 0);
    if (activeAfter)
      QCOMPARE(m_protected->text(kActive), std::optional<std::string>(text(sampleRecord("token-2"))));
    // Only successful direct-entry rows check that the direct record was overwritten with the new
    // token.
    if (failure.isEmpty() && target == protection_mode::kNone)
      QCOMPARE(m_local->text(kDirect), std::optional<std::string>(text(sampleRecord("token-2"))));
  }

  // Back to direct entry: the PIN record stays (only forget removes it), the recorded "none" wins,
  // and the held PIN key saves without asking.
  void backToDirectEntryKeepsPinRecord() {
    m_prompt.answer("975310");
    awaitTask(m_device->configure(sampleRecord(), protection_mode::kPin));
    // The PIN key is still held after configure, so this save does not prompt; the count stays 1.
    awaitTask(m_device->save(sampleRecord("token-2")));
    QCOMPARE(m_prompt.asked().size(), 1);

    // Returning to "none" does not delete the PIN record; the read below returns token-3 without
    // prompting, so the recorded mode decides over the record's presence.
    awaitTask(m_device->configure(sampleRecord("token-3"), protection_mode::kNone));
    QCOMPARE(mode(), protection_mode::kNone);
    QVERIFY(m_local->has(kPinAccount));
    QCOMPARE(show(awaitTask(m_device->read())), show(sampleRecord("token-3")));
    QCOMPARE(m_prompt.asked().size(), 1);
  }

  // Maps store code and details to the sentence shown; for the two unavailable cases the details
  // code is quoted inside the sentence.
  void protectedStoreFailures_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("details");
    QTest::addColumn<QString>("message");
    // A generic STORE_ERROR whose details are "-128" still counts as a cancel.
    QTest::newRow("cancel details") << QStringLiteral("STORE_ERROR") << QStringLiteral("-128") << kCancelled;
    QTest::newRow("cancel code") << QStringLiteral("USER_CANCELED") << QString() << kCancelled;
    QTest::newRow("locked")
        << QStringLiteral("STORE_ERROR") << QStringLiteral("-25308")
        << QStringLiteral(
               "O armazenamento protegido está indisponível (código -25308). Desbloqueie o "
               "aparelho com seu código e tente novamente. Se continuar, reinicie o aparelho. "
               "Seu cofre não foi apagado.");
    QTest::newRow("not available")
        << QStringLiteral("STORE_ERROR") << QStringLiteral("-25291")
        << QStringLiteral(
               "O armazenamento protegido está indisponível (código -25291). "
               "Desbloqueie o aparelho com seu código e tente novamente. Se continuar, "
               "reinicie o aparelho. Seu cofre não foi apagado.");
    // An unrecognised code with unrecognised details gives the generic sentence.
    QTest::newRow("other") << QStringLiteral("ACCESS_DENIED") << QStringLiteral("-25293") << kOtherFailure;
  }
  // A record kept in the protected store without a recorded mode ("legacy"): failures of that
  // store become sentences, and the record stays.
  void protectedStoreFailures() {
    QFETCH(QString, code);
    QFETCH(QString, details);
    QFETCH(QString, message);
    m_protectedAvailable = true;
    // The record is placed straight into the protected store and no mode is written, which is the
    // "legacy" layout.
    m_protected->put(kActive, text(sampleRecord()));
    m_protected->failOn(MemoryStore::Operation::Read, kActive, code, details);
    QCOMPARE(mode(), protection_mode::kLegacy);
    QCOMPARE(failureOf(m_device->read()), message);
    // The failed read neither deletes the protected record nor records a mode, as the second mode
    // check confirms.
    QCOMPARE(m_protected->text(kActive), std::optional<std::string>(text(sampleRecord())));
    QCOMPARE(mode(), protection_mode::kLegacy);
  }

  // A record found in the protected store keeps being saved there.
  void legacyRecordIsSavedInPlace() {
    // With only a protected record present, saving overwrites it there and writes neither a direct
    // record nor a mode locally.
    m_protectedAvailable = true;
    m_protected->put(kActive, text(sampleRecord()));
    QVERIFY(awaitTask(m_device->hasSavedAccess()));
    QCOMPARE(show(awaitTask(m_device->read())), show(sampleRecord()));
    awaitTask(m_device->save(sampleRecord("token-2")));
    QCOMPARE(m_protected->text(kActive), std::optional<std::string>(text(sampleRecord("token-2"))));
    QVERIFY(!m_local->has(kDirect));
    QVERIFY(!m_local->has(kMode));
  }

  // Rows give the availability after lock, an injected read failure, the text left under
  // active_account (empty means removed) and whether the PIN fallback is used.
  void deviceModeRead_data() {
    QTest::addColumn<bool>("available");
    QTest::addColumn<QString>("protectedFailure");
    QTest::addColumn<QString>("activeText");
    QTest::addColumn<bool>("asksPin");
    // Token "protected" tells the protected copy apart from the PIN copy, which holds the default
    // sampleRecord().
    const QString saved = QString::fromStdString(text(sampleRecord("protected")));
    QTest::newRow("protected copy opens") << true << QString() << saved << false;
    QTest::newRow("verification cancelled") << true << QStringLiteral("USER_CANCELED") << saved << true;
    QTest::newRow("protected store unavailable") << false << QString() << saved << true;
    // Truncated JSON, so the protected copy exists but cannot be parsed.
    QTest::newRow("protected copy damaged") << true << QString() << QStringLiteral("{\"uid\":") << true;
    QTest::newRow("protected copy missing") << true << QString() << QString() << true;
  }
  // In mode "device" whatever keeps the protected copy from opening falls back to the PIN.
  void deviceModeRead() {
    QFETCH(bool, available);
    QFETCH(QString, protectedFailure);
    QFETCH(QString, activeText);
    QFETCH(bool, asksPin);
    // Configuring "device" prompts once for the PIN; the lock then drops the held key so a
    // fallback has to prompt.
    m_protectedAvailable = true;
    m_prompt.answer("802468");
    awaitTask(m_device->configure(sampleRecord(), protection_mode::kDevice));
    m_device->lock();
    // Availability is switched only after configure, so configure itself always succeeds.
    m_protectedAvailable = available;
    if (activeText.isEmpty())
      awaitTask(m_protected->remove(kActive));
    else
      m_protected->put(kActive, activeText.toStdString());
    if (!protectedFailure.isEmpty())
      m_protected->failOn(MemoryStore::Operation::Read, kActive, protectedFailure, QString());

    // A second answer for the fallback prompt; it stays unused when the protected copy opens.
    m_prompt.answer("802468");
    QCOMPARE(show(awaitTask(m_device->read())), show(asksPin ? sampleRecord() : sampleRecord("protected")));
    // The first prompt came from configure, so 2 means the read fell back to the PIN.
    QCOMPARE(m_prompt.asked().size(), asksPin ? 2 : 1);
    // The fallback neither deletes nor rewrites the protected copy, even a damaged one.
    QCOMPARE(m_protected->has(kActive), !activeText.isEmpty());
  }

  void forgetRemovesEverything() {
    m_protectedAvailable = true;
    m_prompt.answer("802468");
    awaitTask(m_device->configure(sampleRecord(), protection_mode::kDevice));
    // Extra local keys, including an attempts record, so forget has to clear the local store
    // completely and not only known records.
    m_local->put(kDirect, text(sampleRecord()));
    m_local->put(QStringLiteral("pin_attempts"), R"({"count":3,"until":0})");

    awaitTask(m_device->forget());
    QCOMPARE(m_local->size(), std::size_t(0));
    QCOMPARE(m_protected->size(), std::size_t(0));
    QVERIFY(!awaitTask(m_device->hasSavedAccess()));
    // With everything removed and no mode recorded, the device is back in "legacy".
    QCOMPARE(mode(), protection_mode::kLegacy);
    // The PIN key went with it: a new save starts over in direct entry.
    awaitTask(m_device->save(sampleRecord()));
    QCOMPARE(mode(), protection_mode::kNone);
    // Still the single prompt from configure: this save did not ask for a PIN.
    QCOMPARE(m_prompt.asked().size(), 1);
  }

  // A store that cannot answer whether a protected record exists counts as having none.
  void hasSavedAccessIgnoresProtectedFailure() {
    // The availability flag stays false here, yet the existence check reports the protected
    // record.
    m_protected->put(kActive, text(sampleRecord()));
    QVERIFY(awaitTask(m_device->hasSavedAccess()));
    m_protected->failOn(MemoryStore::Operation::Contains, kActive, QStringLiteral("STORE_ERROR"), QString());
    // The injected Contains failure turns the answer into false instead of an exception.
    QVERIFY(!awaitTask(m_device->hasSavedAccess()));
  }

  // Whether anything is saved is answered by the stores' existence checks alone: no stored value,
  // and so no saved record, is read.
  void hasSavedAccessReadsNoValue_data() {
    // Each row places a sample record under one key in one store; the availability flag stays
    // false throughout.
    QTest::addColumn<bool>("inProtectedStore");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("saved");
    QTest::newRow("nothing saved") << false << QString() << false;
    QTest::newRow("direct entry") << false << kDirect << true;
    QTest::newRow("PIN record") << false << kPinAccount << true;
    QTest::newRow("protected record") << true << kActive << true;
  }

  void hasSavedAccessReadsNoValue() {
    QFETCH(bool, inProtectedStore);
    QFETCH(QString, key);
    QFETCH(bool, saved);
    if (!key.isEmpty()) (inProtectedStore ? m_protected : m_local)->put(key, text(sampleRecord()));
    // Every read of these local keys would throw, so a result can only come from existence checks.
    for (const QString& localKey : {kDirect, kMode, kPinAccount, QStringLiteral("pin_attempts")})
      m_local->failOn(MemoryStore::Operation::Read, localKey, QStringLiteral("USER_CANCELED"), QString());
    // The protected record cannot be read either, yet "protected record" must still report true.
    m_protected->failOn(MemoryStore::Operation::Read, kActive, QStringLiteral("USER_CANCELED"), QString());
    QCOMPARE(awaitTask(m_device->hasSavedAccess()), saved);
  }

  // Local records that must be refused, and the sentence each gives.
  void damagedLocalRecords_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("direct");
    QTest::addColumn<QString>("message");
    const QString none = protection_mode::kNone;
    const QString invalid = QStringLiteral("Proteção local inválida.");
    Json noUid = sampleRecord();
    noUid.erase("uid");
    Json badPrevious = sampleRecord();
    // A previous generation whose root is a number instead of text.
    badPrevious["previous_vaults"] =
        Json{{"k0", Json{{"ring", Json::object()}, {"root", 5}, {"recovery", nullptr}}}};
    Json version2 = sampleRecord();
    version2["version"] = 2;
    QTest::newRow("not json") << none << QStringLiteral("{\"version\"") << invalid;
    QTest::newRow("no uid") << none << QString::fromStdString(text(noUid)) << invalid;
    QTest::newRow("token a number") << none
                                    << QStringLiteral(
                                           "{\"version\":1,\"uid\":\"u\",\"email\":\"e\",\"token\":1,"
                                           "\"ring\":null,\"root\":null,\"recovery\":null}")
                                    << invalid;
    QTest::newRow("previous vault damaged") << none << QString::fromStdString(text(badPrevious)) << invalid;
    // A well-formed record of another version gets the "incompatible" sentence, not the "invalid"
    // one.
    QTest::newRow("other version") << none << QString::fromStdString(text(version2))
                                   << QStringLiteral("Proteção local incompatível.");
    // An unrecognised recorded mode is refused even when the direct record is valid.
    QTest::newRow("unknown mode") << QStringLiteral("pin2") << QString::fromStdString(text(sampleRecord()))
                                  << QStringLiteral("Proteção inválida.");
  }
  void damagedLocalRecords() {
    QFETCH(QString, mode);
    QFETCH(QString, direct);
    QFETCH(QString, message);
    // Both values are written before the read, so the mode is checked together with a damaged or
    // valid direct record.
    m_local->put(kMode, mode.toStdString());
    m_local->put(kDirect, direct.toStdString());
    QCOMPARE(failureOf(m_device->read()), message);
    // A refused record is left exactly as found.
    QCOMPARE(m_local->text(kDirect), std::optional<std::string>(direct.toStdString()));
  }

  // Records without a vault key and with earlier generations are valid; a malformed record is
  // refused before anything is written.
  void recordShapes() {
    // Null token, ring and root plus a previous generation form a valid record; reading it back
    // gives the same JSON.
    Json withoutKey = sampleRecord();
    withoutKey["token"] = nullptr;
    withoutKey["ring"] = nullptr;
    withoutKey["root"] = nullptr;
    withoutKey["previous_vaults"] =
        Json{{"k0", Json{{"ring", Json{{"key_id", "k0"}}}, {"root", "AA=="}, {"recovery", "r"}}}};
    awaitTask(m_device->save(withoutKey));
    QCOMPARE(show(awaitTask(m_device->read())), show(withoutKey));

    Json malformed = sampleRecord();
    malformed["email"] = Json::array();
    // An array email is refused with TypeFailure; the check below shows the earlier direct record
    // was not overwritten.
    QVERIFY_THROWS_EXCEPTION(TypeFailure, awaitTask(m_device->save(malformed)));
    QCOMPARE(m_local->text(kDirect), std::optional<std::string>(text(withoutKey)));
  }

  // Failures of the local store reach the caller as platform failures.
  void localStoreFailurePropagates() {
    // Only the mode read fails, yet save also throws, so save reads the mode before writing.
    m_local->failOn(MemoryStore::Operation::Read, kMode, QStringLiteral("NO_BACKEND"),
                    QStringLiteral("no bus"));
    QVERIFY_THROWS_EXCEPTION(PlatformFailure, awaitTask(m_device->read()));
    QVERIFY_THROWS_EXCEPTION(PlatformFailure, awaitTask(m_device->save(sampleRecord())));
  }
};

// Generates a main that runs the tests without a GUI application; the moc include is required
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(DeviceAccessTest)
#include "tst_device_access.moc"
