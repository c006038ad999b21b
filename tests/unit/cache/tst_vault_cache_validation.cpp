/*
 * Drives VaultCache::validate over a table of cache documents and checks whether each one is
 * accepted. Each document is either a valid generated one or one with a single edit. The data slot
 * builds rows with a helper that edits a fresh two-item document through a lambda, and the test
 * slot fetches each row and checks the outcome. An accepted document must come back as the same
 * object by reference. A refused one must raise a FormatFailure carrying one fixed sentence,
 * whatever the fault. Rows are grouped by the part they break: top level, keyring, envelopes and
 * items.
 */
#include <QTest>
#include <functional>

#include "cache_documents.h"
#include "core/failures.h"
#include "storage/vault_cache.h"

using namespace kd;
using namespace kd::test;

// Registers Json with Qt's meta-type system, which QTest::addColumn and QFETCH need in order to
// carry it as a column type.
Q_DECLARE_METATYPE(kd::Json)

namespace {

// A valid two-item document with one change applied.
Json changed(const std::function<void(Json&)>& change) {
  // Each call starts from a fresh document, so one row's edit never leaks into another row.
  Json document = cacheDocument(2);
  change(document);
  return document;
}

// Both accessors return references, so a lambda's writes through them change the very document
// that changed() returns. firstItem edits the entry at index 0 of the two-item list.
Json& keyring(Json& document) {
  return document["keyring"];
}
Json& firstItem(Json& document) {
  return document["items"][0];
}

}  // namespace

class VaultCacheValidationTest : public QObject {
  Q_OBJECT

 private slots:
  // Each row pairs a document with whether validate must accept it. Most rows change one thing in
  // an otherwise valid document, so a refusal can only come from that change.
  void validate_data() {
    QTest::addColumn<Json>("document");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("valid, version-1 keyring") << cacheDocument(2) << true;
    QTest::newRow("valid, no items") << cacheDocument(0) << true;
    // The 10000 and 10001 rows bracket the item count: one item more than the accepted size flips
    // the outcome.
    QTest::newRow("10000 items") << cacheDocument(10000, 16) << true;
    QTest::newRow("10001 items") << cacheDocument(10001, 16) << false;

    // Top level.
    QTest::newRow("not an object") << Json::array({cacheDocument(1)}) << false;
    // Unknown top-level keys are refused rather than ignored.
    QTest::newRow("extra top-level key") << changed([](Json& d) { d["extra"] = 1; }) << false;
    QTest::newRow("format missing") << changed([](Json& d) { d.erase("format"); }) << false;
    // format must match exactly; a different version suffix counts as another format.
    QTest::newRow("format of another version")
        << changed([](Json& d) { d["format"] = "keldora.cache.v2"; }) << false;
    // synced_at is optional, and so are milliseconds inside it. When present it must be a
    // date-time string: free text, a number and null are all refused.
    QTest::newRow("without synced_at") << changed([](Json& d) { d.erase("synced_at"); }) << true;
    QTest::newRow("synced_at without milliseconds")
        << changed([](Json& d) { d["synced_at"] = "2026-12-15T03:04:05Z"; }) << true;
    QTest::newRow("synced_at not a date-time")
        << changed([](Json& d) { d["synced_at"] = "ontem à noite"; }) << false;
    QTest::newRow("synced_at a number") << changed([](Json& d) { d["synced_at"] = 1765767845; }) << false;
    QTest::newRow("synced_at null") << changed([](Json& d) { d["synced_at"] = nullptr; }) << false;
    // user_id must be a lower-case, hyphenated UUID with nothing after it. The trailing-newline
    // row shows that the match covers the whole string, not a prefix.
    QTest::newRow("user_id upper-case")
        << changed([](Json& d) { d["user_id"] = "3F2B8C1E-5A4D-4E6F-9A7B-1C2D3E4F5A6B"; }) << false;
    QTest::newRow("user_id without hyphens")
        << changed([](Json& d) { d["user_id"] = "3f2b8c1e05a4d04e6f09a7b01c2d3e4f5a6b"; }) << false;
    QTest::newRow("user_id missing") << changed([](Json& d) { d.erase("user_id"); }) << false;
    QTest::newRow("user_id with a trailing line end")
        << changed([](Json& d) { d["user_id"] = kUserId + "\n"; }) << false;

    // Keyring.
    QTest::newRow("keyring missing") << changed([](Json& d) { d.erase("keyring"); }) << false;
    // keyring must be an object that holds only known keys.
    QTest::newRow("keyring an array") << changed([](Json& d) { d["keyring"] = Json::array(); }) << false;
    QTest::newRow("keyring extra key") << changed([](Json& d) { keyring(d)["hint"] = "x"; }) << false;
    QTest::newRow("keyring version 3") << changed([](Json& d) { keyring(d)["version"] = 3; }) << false;
    // The version must be a JSON integer: the text "1" and the float 1.0 are both refused.
    QTest::newRow("keyring version as text")
        << changed([](Json& d) { keyring(d)["version"] = "1"; }) << false;
    QTest::newRow("keyring version 1.0") << changed([](Json& d) { keyring(d)["version"] = 1.0; }) << false;
    QTest::newRow("keyring key_id upper-case")
        << changed([](Json& d) { keyring(d)["key_id"] = "9D8C7B6A-5F4E-4D3C-8B2A-1F0E9D8C7B6A"; }) << false;
    // kdf admits no key beyond its own set. Its ops, memory and algorithm values are each checked,
    // JSON type included.
    QTest::newRow("kdf with a fourth key")
        << changed([](Json& d) { keyring(d)["kdf"]["salt_len"] = 16; }) << false;
    QTest::newRow("kdf ops 2") << changed([](Json& d) { keyring(d)["kdf"]["ops"] = 2; }) << false;
    QTest::newRow("kdf ops as text") << changed([](Json& d) { keyring(d)["kdf"]["ops"] = "3"; }) << false;
    QTest::newRow("kdf memory 67108865")
        << changed([](Json& d) { keyring(d)["kdf"]["memory"] = 67108865; }) << false;
    QTest::newRow("kdf another algorithm")
        << changed([](Json& d) { keyring(d)["kdf"]["algorithm"] = "argon2i13"; }) << false;
    // A version-1 keyring needs each of kdf, salt, wrapped and recovery. The rows from here drop
    // or break one of them at a time.
    QTest::newRow("version 1 without kdf") << changed([](Json& d) { keyring(d).erase("kdf"); }) << false;
    // Twenty Base64 characters decode to 20 / 4 * 3 = 15 bytes, so this salt is well-formed Base64
    // but has a refused length.
    QTest::newRow("salt of 15 bytes")
        << changed([](Json& d) { keyring(d)["salt"] = "AAAAAAAAAAAAAAAAAAAA"; }) << false;
    QTest::newRow("salt not Base64") << changed([](Json& d) {
      keyring(d)["salt"] = "not base64 at all!!!!!!=";
    }) << false;
    QTest::newRow("version 1 without wrapped")
        << changed([](Json& d) { keyring(d).erase("wrapped"); }) << false;
    QTest::newRow("version 1 without recovery")
        << changed([](Json& d) { keyring(d).erase("recovery"); }) << false;
    // Version 2 keeps only version, key_id and recovery. The next row fills kdf, salt and wrapped
    // with values of the wrong type and still passes, so validate must not read those fields for
    // version 2.
    QTest::newRow("version 2 with version, key_id and recovery only")
        << changed([](Json& d) { d["keyring"] = recoveryOnlyKeyring(); }) << true;
    QTest::newRow("version 2 with kdf, salt and wrapped not examined") << changed([](Json& d) {
      d["keyring"] = recoveryOnlyKeyring();
      keyring(d)["kdf"] = "anything";
      keyring(d)["salt"] = 7;
      keyring(d)["wrapped"] = nullptr;
    }) << true;
    // recovery stays mandatory in version 2.
    QTest::newRow("version 2 without recovery") << changed([](Json& d) {
      d["keyring"] = recoveryOnlyKeyring();
      keyring(d).erase("recovery");
    }) << false;

    // Envelopes (the keyring's and the items' follow the same rules).
    QTest::newRow("envelope extra key")
        << changed([](Json& d) { keyring(d)["recovery"]["aad"] = "x"; }) << false;
    // Envelopes are reached both through the keyring's wrapped and recovery fields and through an
    // item's envelope. Their version must be the integer 1 and their algorithm one fixed name.
    QTest::newRow("envelope version 2")
        << changed([](Json& d) { keyring(d)["wrapped"]["version"] = 2; }) << false;
    QTest::newRow("envelope version as text")
        << changed([](Json& d) { firstItem(d)["envelope"]["version"] = "1"; }) << false;
    QTest::newRow("envelope another algorithm")
        << changed([](Json& d) { firstItem(d)["envelope"]["algorithm"] = "aes256gcm"; }) << false;
    // The nonce here is the Base64 ciphertext that envelopeRecord(23) builds, reused so that its
    // decoded length is the one the row names.
    QTest::newRow("envelope nonce of 23 bytes")
        << changed([](Json& d) { firstItem(d)["envelope"]["nonce"] = envelopeRecord(23)["ciphertext"]; })
        << false;
    QTest::newRow("envelope nonce missing")
        << changed([](Json& d) { firstItem(d)["envelope"].erase("nonce"); }) << false;
    // These four rows bracket the ciphertext length: 15 bytes is refused, 16 and 1048576 are
    // accepted, and 1048577 is refused.
    QTest::newRow("envelope ciphertext of 15 bytes")
        << changed([](Json& d) { firstItem(d)["envelope"] = envelopeRecord(15); }) << false;
    QTest::newRow("envelope ciphertext of 16 bytes")
        << changed([](Json& d) { firstItem(d)["envelope"] = envelopeRecord(16); }) << true;
    QTest::newRow("envelope ciphertext of 1048576 bytes")
        << changed([](Json& d) { firstItem(d)["envelope"] = envelopeRecord(1048576); }) << true;
    QTest::newRow("envelope ciphertext of 1048577 bytes")
        << changed([](Json& d) { firstItem(d)["envelope"] = envelopeRecord(1048577); }) << false;
    // Base64 of 17 bytes is 24 characters ending in one '='. Stripping it leaves 23 characters,
    // which are refused because padding is required.
    QTest::newRow("envelope ciphertext without padding") << changed([](Json& d) {
      std::string text = envelopeRecord(17)["ciphertext"];
      while (text.back() == '=') text.pop_back();
      firstItem(d)["envelope"]["ciphertext"] = text;
    }) << false;

    // Items.
    QTest::newRow("items missing") << changed([](Json& d) { d.erase("items"); }) << false;
    // items must be an array, and each entry an object. Pushing a string adds a third entry after
    // the two valid ones.
    QTest::newRow("items an object") << changed([](Json& d) { d["items"] = Json::object(); }) << false;
    QTest::newRow("item not an object") << changed([](Json& d) { d["items"].push_back("x"); }) << false;
    // Item keys are closed too: an unknown key such as title is refused.
    QTest::newRow("item extra key") << changed([](Json& d) { firstItem(d)["title"] = "x"; }) << false;
    // Item ids follow the same lower-case UUID rule; letters are fine as long as they are
    // lower-case.
    QTest::newRow("item id upper-case")
        << changed([](Json& d) { firstItem(d)["id"] = "0000ABCD-1111-4222-8333-444455556666"; }) << false;
    QTest::newRow("item id lower-case with letters")
        << changed([](Json& d) { firstItem(d)["id"] = "0000abcd-1111-4222-8333-444455556666"; }) << true;
    // Setting the second item's id to the first item's makes a duplicate, so uniqueness is checked
    // across the whole list.
    QTest::newRow("item id repeated") << changed([](Json& d) { d["items"][1]["id"] = itemId(0); }) << false;
    // revision must be a JSON integer of at least 1. The UINT64_MAX row shows that the full
    // unsigned 64-bit range is accepted.
    QTest::newRow("item revision 0") << changed([](Json& d) { firstItem(d)["revision"] = 0; }) << false;
    QTest::newRow("item revision -1") << changed([](Json& d) { firstItem(d)["revision"] = -1; }) << false;
    QTest::newRow("item revision 1.5") << changed([](Json& d) { firstItem(d)["revision"] = 1.5; }) << false;
    QTest::newRow("item revision as text")
        << changed([](Json& d) { firstItem(d)["revision"] = "2"; }) << false;
    QTest::newRow("item revision at the top of 64 bits")
        << changed([](Json& d) { firstItem(d)["revision"] = UINT64_MAX; }) << true;
    // deleted is required and must be a boolean; the text "false" is refused.
    QTest::newRow("item without deleted") << changed([](Json& d) { firstItem(d).erase("deleted"); }) << false;
    QTest::newRow("item deleted as text")
        << changed([](Json& d) { firstItem(d)["deleted"] = "false"; }) << false;
    // Giving the second item the key_id itemId(99) is refused, so an item's key_id is checked for
    // more than its format.
    QTest::newRow("item key_id of another generation")
        << changed([](Json& d) { d["items"][1]["key_id"] = itemId(99); }) << false;
    // Every item must carry an envelope, and that envelope has no room for extra keys.
    QTest::newRow("item without envelope")
        << changed([](Json& d) { firstItem(d).erase("envelope"); }) << false;
    QTest::newRow("item envelope extra key")
        << changed([](Json& d) { firstItem(d)["envelope"]["tag"] = "x"; }) << false;
  }

  // Accepted rows compare addresses: validate must return a reference to the very document it was
  // given. Refused rows pass only on a FormatFailure with the fixed sentence. Any other exception
  // type escapes the catch and fails the test, and a call that returns normally reaches QFAIL.
  void validate() {
    QFETCH(Json, document);
    QFETCH(bool, accepted);
    if (accepted) {
      QCOMPARE(&VaultCache::validate(document), &document);
      return;
    }
    try {
      VaultCache::validate(document);
      QFAIL("the document was accepted");
    } catch (const FormatFailure& failure) {
      QCOMPARE(failure.text(), QStringLiteral("Arquivo de cofre local inválido."));
    }
  }
};

// QTEST_GUILESS_MAIN runs the test class under a QCoreApplication. The .moc include supplies the
// meta-object code that a Q_OBJECT class declared in a .cpp file needs.
QTEST_GUILESS_MAIN(VaultCacheValidationTest)
#include "tst_vault_cache_validation.moc"
