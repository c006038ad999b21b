/*
 * Checks normalizeEntry, entryFolderIds and firstOpenableSite against JSON written as text. Each
 * case parses its input with the json helper, runs the function and compares results serialized
 * with dumpJson, so both values and key order count. The table test checks only the keys a row
 * names, plus idempotence and that the argument is left unchanged. Two further tests fix the full
 * key layout against kEmptyNormalized. normalizeEntry must raise TypeFailure on non-objects, while
 * entryFolderIds answers an empty array.
 */
#include <QTest>

#include "core/failures.h"
#include "core/json.h"
#include "vault/entry.h"

using namespace kd;

namespace {

// Every key of a normalized entry that the input did not hold, in the order they are appended.
const char* const kEmptyNormalized =
    R"({"schema":2,"kind":"login","favorite":false,"title":"","folder_id":"","username":"",)"
    R"("password":"","url":"","notes":"","totp":"","cardholder":"","card_number":"","card_expiry":"",)"
    R"("card_cvv":"","full_name":"","document":"","email":"","phone":"","address":"","folder_ids":[],)"
    R"("uris":[],"fields":[]})";

// Bridges QString test data to parseJson, which is given the UTF-8 std::string that toStdString
// produces.
Json json(const QString& text) {
  return parseJson(text.toStdString());
}

// The keys of an object in their order, separated by commas.
QByteArray keysOf(const Json& object) {
  QByteArray keys;
  // The separator goes in only once keys holds something, so {"a":1,"b":2} gives "a,b" with no
  // leading comma; the order is whatever items() yields.
  for (const auto& [key, value] : object.items())
    keys += (keys.isEmpty() ? "" : ",") + QByteArray(key.c_str());
  return keys;
}

}  // namespace

class NormalizeEntryTest : public QObject {
  Q_OBJECT

 private slots:
  // Each row: an input and the values some keys must have after normalizing it. Every row also
  // checks that the input is left alone and that normalizing again changes nothing.
  void normalizedValues_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");

    // The only row whose expectation lists every key, so with the per-key check it confirms each
    // default value.
    QTest::newRow("empty object") << "{}" << kEmptyNormalized;
    // A text schema, even one that looks numeric, is replaced by the number 2.
    QTest::newRow("schema always 2") << R"({"schema":"7"})"
                                     << R"({"schema":2})";
    // A uris that is present but not an array is discarded and rebuilt from url as one site with
    // match "domain"; url itself stays as given.
    QTest::newRow("url fills uris that is not an array")
        << R"({"url":"https://a.example","uris":"https://b.example"})"
        << R"({"url":"https://a.example","uris":[{"uri":"https://a.example","match":"domain"}]})";
    // A url without a scheme is copied into the site unchanged.
    QTest::newRow("url fills missing uris") << R"({"url":"a.example"})"
                                            << R"({"uris":[{"uri":"a.example","match":"domain"}]})";
    // An array, even an empty one, counts as existing and is not refilled from url.
    QTest::newRow("existing empty uris stays empty") << R"({"url":"https://a.example","uris":[]})"
                                                     << R"({"url":"https://a.example","uris":[]})";
    // Of seven items, the text, null and 7 are dropped. Objects keep only uri and match: a
    // non-text or missing uri becomes "", extra keys go, "regex" and the upper-case "EXACT" fall
    // back to "domain", and "exact" and "never" stay.
    QTest::newRow("bad sites rebuilt or dropped")
        << R"({"uris":[{"uri":5,"match":"regex"},"https://text.example",null,7,)"
           R"({"uri":"x","match":"exact","extra":1},{"match":"never"},{"uri":"y","match":"EXACT"}]})"
        << R"({"uris":[{"uri":"","match":"domain"},{"uri":"x","match":"exact"},)"
           R"({"uri":"","match":"never"},{"uri":"y","match":"domain"}]})";
    // A non-text url is blanked and gives no site.
    QTest::newRow("uris are not taken from url when it is not a text") << R"({"url":{"uri":"a"}})"
                                                                       << R"({"url":"","uris":[]})";
    // folder_id leads, then folder_ids in order; the empty text, the number 7 and the repeated "A"
    // and "B" are skipped, leaving ["A","B"].
    QTest::newRow("folder ids merged without repeats")
        << R"({"folder_id":"A","folder_ids":["B","A","",7,"B"]})"
        << R"({"folder_id":"A","folder_ids":["A","B"]})";
    // A folder_ids that is not an array is ignored, so only folder_id remains.
    QTest::newRow("folder ids that are not an array") << R"({"folder_id":"A","folder_ids":"B"})"
                                                      << R"({"folder_ids":["A"]})";
    // A non-text folder_id is blanked and contributes nothing to folder_ids.
    QTest::newRow("folder id that is not a text") << R"({"folder_id":3,"folder_ids":["B"]})"
                                                  << R"({"folder_id":"","folder_ids":["B"]})";
    // In this and the next rows, a kind in a different case, an unknown name or a non-text ends as
    // "login", while "trust" and "card" pass unchanged.
    QTest::newRow("kind in the wrong case") << R"({"kind":"Login"})"
                                            << R"({"kind":"login"})";
    QTest::newRow("kind unknown") << R"({"kind":"password"})"
                                  << R"({"kind":"login"})";
    QTest::newRow("kind not a text") << R"({"kind":["note"]})"
                                     << R"({"kind":"login"})";
    QTest::newRow("kind trust kept") << R"({"kind":"trust"})"
                                     << R"({"kind":"trust"})";
    QTest::newRow("kind card kept") << R"({"kind":"card"})"
                                    << R"({"kind":"card"})";
    // Only the JSON value true gives true; the text "true" and the number 1 both give false.
    QTest::newRow("favorite only when true") << R"({"favorite":true})"
                                             << R"({"favorite":true})";
    QTest::newRow("favorite as text") << R"({"favorite":"true"})"
                                      << R"({"favorite":false})";
    QTest::newRow("favorite as number") << R"({"favorite":1})"
                                        << R"({"favorite":false})";
    // Any non-text value at a text key, null and objects included, becomes "".
    QTest::newRow("non-texts become empty texts")
        << R"({"title":5,"username":null,"password":true,"notes":{"a":1},"totp":["x"],"email":1.5})"
        << R"({"title":"","username":"","password":"","notes":"","totp":"","email":""})";
    // Surrounding spaces and a trailing newline are preserved.
    QTest::newRow("texts kept untrimmed") << R"({"title":"  Banco  ","card_cvv":"","address":"Rua A\n"})"
                                          << R"({"title":"  Banco  ","card_cvv":"","address":"Rua A\n"})";
    // The text item is dropped, leaving three fields. Each keeps only name, value and hidden: a
    // non-text name or value becomes "", hidden is true only for the boolean true, and {} gets all
    // defaults.
    QTest::newRow("fields rebuilt")
        << R"({"fields":[{"name":"PIN","value":"1234","hidden":true,"type":"x"},"text",)"
           R"({"name":1,"value":null,"hidden":"true"},{}]})"
        << R"({"fields":[{"name":"PIN","value":"1234","hidden":true},)"
           R"({"name":"","value":"","hidden":false},{"name":"","value":"","hidden":false}]})";
    // An object instead of an array yields [].
    QTest::newRow("fields not an array") << R"({"fields":{"name":"a"}})"
                                         << R"({"fields":[]})";
    // Keys outside the known set are copied through, nested objects included.
    QTest::newRow("unknown keys kept") << R"({"owner_id":"u1","signature":{"alg":"ed25519"},"title":"T"})"
                                       << R"({"owner_id":"u1","signature":{"alg":"ed25519"},"title":"T"})";
  }

  void normalizedValues() {
    QFETCH(QString, input);
    QFETCH(QString, expected);
    const Json given = json(input);
    const Json untouched = given;

    const Json normalized = normalizeEntry(given);

    // Comparing serialized text means any change to the argument's values or key order would show.
    QCOMPARE(dumpJson(given), dumpJson(untouched));
    const Json wanted = json(expected);
    // Only the keys a row names are checked, and each must exist; the remaining keys are left to
    // the layout tests.
    for (const auto& [key, value] : wanted.items()) {
      QVERIFY2(normalized.contains(key), key.c_str());
      QCOMPARE(dumpJson(normalized.at(key)), dumpJson(value));
    }
    // Idempotence is checked on the serialized text, so key order must also be stable.
    QCOMPARE(dumpJson(normalizeEntry(normalized)), dumpJson(normalized));
  }

  void emptyObjectHasEveryKeyInOrder() {
    // Compared as whole text, so the key order, the number 2, false and the empty arrays must all
    // match exactly.
    QCOMPARE(dumpJson(normalizeEntry(Json::object())), std::string(kEmptyNormalized));
  }

  void presentKeysKeepTheirPositionAndMissingOnesFollow() {
    const Json input = json(QStringLiteral(
        R"({"fields":[],"owner_id":"u1","title":"T","schema":1,"folder_ids":["F"],"kind":"note"})"));
    // Present keys keep their places, including the unknown owner_id and schema. Missing ones are
    // appended in kEmptyNormalized's order, skipping the ones the input already has.
    QCOMPARE(
        keysOf(normalizeEntry(input)),
        QByteArray("fields,owner_id,title,schema,folder_ids,kind,favorite,folder_id,username,password,url,"
                   "notes,totp,cardholder,card_number,card_expiry,card_cvv,full_name,document,email,phone,"
                   "address,uris"));
  }

  void somethingOtherThanAnObjectIsRefused_data() {
    QTest::addColumn<QString>("input");
    QTest::newRow("array") << "[]";
    QTest::newRow("text") << R"("login")";
    QTest::newRow("null") << "null";
  }

  void somethingOtherThanAnObjectIsRefused() {
    QFETCH(QString, input);
    // Arrays, texts and null raise TypeFailure rather than becoming an empty entry.
    QVERIFY_THROWS_EXCEPTION(TypeFailure, normalizeEntry(json(input)));
  }

  void folderIds_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    QTest::newRow("nothing") << "{}"
                             << "[]";
    QTest::newRow("first folder alone") << R"({"folder_id":"A"})"
                                        << R"(["A"])";
    // An empty folder_id contributes nothing, so only "B" remains.
    QTest::newRow("empty first folder") << R"({"folder_id":"","folder_ids":["B"]})"
                                        << R"(["B"])";
    QTest::newRow("order kept, repeats dropped") << R"({"folder_ids":["C","B","C",null,"A",""]})"
                                                 << R"(["C","B","A"])";
    // folder_id comes first even when folder_ids lists it later, and its later copy is dropped.
    QTest::newRow("first folder leads") << R"({"folder_id":"B","folder_ids":["A","B"]})"
                                        << R"(["B","A"])";
    // Unlike normalizeEntry, entryFolderIds does not throw on a non-object.
    QTest::newRow("not an object") << R"(["A"])"
                                   << "[]";
  }

  void folderIds() {
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QCOMPARE(dumpJson(entryFolderIds(json(input))), dumpJson(json(expected)));
  }

  void openableSites_data() {
    QTest::addColumn<QString>("sites");
    QTest::addColumn<QString>("opened");
    QTest::newRow("without a scheme: https") << R"([{"uri":" banco.example.com/entrar "}])"
                                             << "https://banco.example.com/entrar";
    QTest::newRow("plain http kept") << R"([{"uri":"http://intranet.example.com"}])"
                                     << "http://intranet.example.com";
    // javascript: and file: sites give an empty result, even though they are the only sites.
    QTest::newRow("script and file never")
        << R"x([{"uri":"javascript:alert(1)"},{"uri":"file:///etc/passwd"}])x"
        << "";
    // Sites are tried in order: the empty one and the ftp one are skipped, and the third comes
    // back with its scheme in lower case.
    QTest::newRow("the first openable one")
        << R"([{"uri":""},{"uri":"ftp://x.example.com"},{"uri":"HTTPS://b.example.com"}])"
        << "https://b.example.com";
    // A scheme with no host is not openable.
    QTest::newRow("no host") << R"([{"uri":"https://"}])"
                             << "";
    // uris must be an array; an object holding a uri yields nothing.
    QTest::newRow("sites not a list") << R"({"uri":"a.example.com"})"
                                      << "";
  }

  void openableSites() {
    QFETCH(QString, sites);
    QFETCH(QString, opened);
    // The entry carries only uris, so the result depends on the sites alone; no openable site
    // compares as the empty text.
    Json entry = Json::object();
    entry["uris"] = json(sites);
    QCOMPARE(firstOpenableSite(entry).toString(), opened);
  }
};

// Runs the slots without creating an application object.
QTEST_APPLESS_MAIN(NormalizeEntryTest)
#include "tst_normalize_entry.moc"
