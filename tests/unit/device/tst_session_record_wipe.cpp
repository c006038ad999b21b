/*
 * Checks how secrets are wiped from a stored session record. wipeSecretFields zeroes secret
 * strings in place, down through earlier vaults, and leaves nulls and non-secret fields alone. A
 * FreedTextWatch checks that reading a record leaves no freed block holding the token text. The
 * SecretFieldsWipe scope object is checked to wipe when left through an exception and to accept an
 * empty optional.
 */
#include <QTest>
#include <stdexcept>

#include "freed_text_watch.h"
#include "storage/session_record.h"

using namespace kd;

namespace {

// Has three top-level secret strings and a null ring, plus one earlier vault whose root is a
// string and whose recovery is null, so the wipe meets both a string and a null.
Json savedRecord() {
  return Json{{"version", 1},
              {"uid", "u-1"},
              {"email", "ana@example.com"},
              {"token", "token-text"},
              {"ring", nullptr},
              {"root", "cm9vdC1rZXk="},
              {"recovery", "cmVjb3Zlcnk="},
              {"previous_vaults",
               {{"k0", {{"ring", Json::object()}, {"root", "b2xkLXJvb3Q="}, {"recovery", nullptr}}}}}};
}

// True only for a non-empty string made entirely of NUL bytes, so a wipe that emptied the string
// instead of zeroing it in place fails this check.
bool allZero(const Json& text) {
  const std::string& bytes = text.get_ref<const std::string&>();
  return !bytes.empty() && bytes.find_first_not_of('\0') == std::string::npos;
}

}  // namespace

class SessionRecordWipeTest : public QObject {
  Q_OBJECT

 private slots:
  // Every secret text is zeroed in place, earlier vaults included; the rest stays readable.
  void secretsAreZeroedInPlace() {
    Json record = savedRecord();
    wipeSecretFields(record);
    for (const char* key : {"token", "root", "recovery"}) QVERIFY2(allZero(record[key]), key);
    QVERIFY(allZero(record["previous_vaults"]["k0"]["root"]));
    QVERIFY(record["previous_vaults"]["k0"]["recovery"].is_null());
    QVERIFY(record["email"] == "ana@example.com");
    QVERIFY(record["uid"] == "u-1");
  }

  // Reading a stored record leaves its secrets nowhere in freed memory: only the record holds them.
  void readingLeavesNoSecretBehind() {
    const SecretBytes text = sessionRecordText(savedRecord());
    std::optional<SessionRecord> record;
    int copies = 0;
    {
      // The watch lives only for this block, so it sees just the parse. sessionRecordText runs
      // before it, and blocksFound is read before the watch goes out of scope.
      const test::FreedTextWatch watch("token-text");
      record = readSessionRecord(text.view());
      copies = watch.blocksFound();
    }
    QCOMPARE(copies, 0);
    QVERIFY(*record == savedRecord());
  }

  void theScopeWipesOnEveryPath() {
    std::optional<Json> saved = savedRecord();
    try {
      // The wipe runs when the scope is left, here through the throw, so the check after the catch
      // sees root already zeroed.
      const SecretFieldsWipe wiping(saved);
      throw std::runtime_error("the store step failed");
    } catch (const std::runtime_error&) {
    }
    QVERIFY(allZero((*saved)["root"]));

    // An empty optional must pass through the scope object and stay empty.
    std::optional<Json> none;
    { const SecretFieldsWipe wiping(none); }
    QVERIFY(!none);
  }
};

QTEST_GUILESS_MAIN(SessionRecordWipeTest)
#include "tst_session_record_wipe.moc"
