/*
 * Tests the encrypted vault export. sealExport turns a vault's export document into
 * password-protected file bytes, openExport reverses that, and readExportSource turns an opened
 * document into folders, import rows and skipped positions. initTestCase seals the sample vault
 * once into m_file, and the round-trip and tamper tests reuse those bytes with the same
 * VaultCrypto instance. Other cases cover a hand-written damaged document, an export big enough to
 * span several parts, and the plain browser CSV, which is read back through the CSV importer.
 * Failures are compared by the sentence their FormatFailure carries.
 */
#include <QTest>

#include "await_task.h"
#include "core/failures.h"
#include "core/json_fields.h"
#include "crypto/vault_crypto.h"
#include "transfer/export_file.h"
#include "transfer/import_plan.h"
#include "transfer/import_source.h"

using namespace kd;
using namespace kd::test;

namespace {

// Wraps item content in the envelope the export reads: an id, a fixed revision, the deleted flag
// and the data object. Deleted defaults to false, so in sampleVault only i3 is in the trash.
Json vaultItem(const std::string& id, Json data, bool deleted = false) {
  return Json{{"id", id}, {"revision", 3}, {"deleted", deleted}, {"data", std::move(data)}};
}

// A vault with a folder, a login filed in it with a one-time-code key and fields, a note, an
// entry in the trash and a trust record.
Json sampleVault() {
  // The login's title and password hold a comma, double quotes and a newline, so the CSV test also
  // exercises quoting. roundTrip expects three items back (the folder, the login and the note).
  return Json::array({
      vaultItem("f1", Json{{"kind", "folder"}, {"title", "Bancos"}}),
      vaultItem("i1",
                Json{{"kind", "login"},
                     {"title", "Banco, \"central\""},
                     {"username", "ana"},
                     {"password", "p\"w,\n2"},
                     {"folder_id", "f1"},
                     {"totp", "JBSWY3DPEHPK3PXP"},
                     {"uris", Json::array({Json{{"uri", "https://banco.example"}, {"match", "domain"}}})},
                     {"fields", Json::array({Json{{"name", "PIN"}, {"value", "1234"}, {"hidden", true}}})}}),
      vaultItem("i2", Json{{"kind", "note"}, {"title", "Receita"}, {"notes", "bolo"}}),
      vaultItem("i3", Json{{"kind", "login"}, {"title", "Antigo"}}, true),
      vaultItem("t1", Json{{"kind", "trust"}, {"title", "pessoa"}}),
  });
}

// Runs the task to completion and returns the FormatFailure text, or an empty string when the task
// succeeds. Any other exception propagates and fails the test.
QString failureOf(QCoro::Task<Json> task) {
  try {
    awaitTask(std::move(task));
  } catch (const FormatFailure& failure) {
    return failure.text();
  }
  return {};
}

}  // namespace

class ExportFileTest : public QObject {
  Q_OBJECT

  VaultCrypto m_crypto;
  // Sealed bytes of sampleVault under "senha boa", set once in initTestCase. Later slots only read
  // them.
  QByteArray m_file;

 private slots:
  void initTestCase() {
    m_file = awaitTask(sealExport(&m_crypto, exportDocument(sampleVault()), QStringLiteral("senha boa")));
    QVERIFY(isVaultExport(m_file));
    // A CSV header must not pass for an export, so the two kinds of file can be told apart by
    // their bytes alone.
    QVERIFY(!isVaultExport("name,url,username,password\n"));
  }

  // The document holds the live personal entries and folders, nothing in the clear in the file.
  void roundTrip() {
    // Searching the raw bytes for a username and a note title checks that the contents are not
    // stored in readable form.
    QVERIFY(!m_file.contains("ana"));
    QVERIFY(!m_file.contains("Receita"));
    const Json document = awaitTask(openExport(&m_crypto, m_file, QStringLiteral("senha boa")));
    // Opening must give back exactly what exportDocument produced, not just the same number of
    // items.
    QVERIFY(document == exportDocument(sampleVault()));
    QCOMPARE(static_cast<int>(document["items"].size()), 3);
    const ImportSource source = readExportSource(document);
    QCOMPARE(source.folders, std::vector<QString>{QStringLiteral("Bancos")});
    QCOMPARE(static_cast<int>(source.rows.size()), 2);
    // The login's folder_id "f1" comes back as the folder title, and its folder_id in the row data
    // is emptied.
    QCOMPARE(source.rows[0].folder, QStringLiteral("Bancos"));
    QVERIFY(source.rows[0].data["fields"][0]["value"] == Json("1234"));
    QVERIFY(source.rows[0].data["totp"] == Json("JBSWY3DPEHPK3PXP"));
    QVERIFY(source.rows[0].data["folder_id"] == Json(""));
  }

  void refusesWrongPasswordAndAlteredFiles() {
    QCOMPARE(failureOf(openExport(&m_crypto, m_file, QStringLiteral("senha errada"))),
             QStringLiteral("Senha da exportação incorreta."));
    // One flipped bit inside the first part's ciphertext.
    Json file = parseJson(m_file.toStdString());
    std::string ciphertext = file["parts"][0]["ciphertext"].get<std::string>();
    // Toggles between 'A' and 'B', so the character always changes whatever it was.
    ciphertext[10] = ciphertext[10] == 'A' ? 'B' : 'A';
    file["parts"][0]["ciphertext"] = ciphertext;
    QCOMPARE(
        failureOf(openExport(&m_crypto, QByteArray::fromStdString(file.dump()), QStringLiteral("senha boa"))),
        QStringLiteral("O arquivo de exportação foi alterado ou está incompleto e não pode ser lido."));
    // A byte flipped anywhere in the file is refused, whatever it hits.
    const qsizetype header = m_file.indexOf("Exportação");
    // The +16 and +10 step past each key to a byte after it. If a key is missing, indexOf returns
    // -1 and the sums 15 and 9 fail the check below.
    const qsizetype createdAt = m_file.indexOf("created_at") + 16;
    const qsizetype salt = m_file.indexOf("\"salt\"") + 10;
    QVERIFY(header > 0 && createdAt > 16 && salt > 10);
    // The offsets cover the start, the header text, the creation time, the salt, the middle and
    // near the end, so bytes outside the ciphertext are covered too.
    for (qsizetype at : {qsizetype{5}, header, createdAt, salt, m_file.size() / 2, m_file.size() - 30}) {
      QByteArray flipped = m_file;
      flipped[at] = static_cast<char>(flipped[at] ^ 0x01);
      QVERIFY(!failureOf(openExport(&m_crypto, flipped, QStringLiteral("senha boa"))).isEmpty());
    }
    QCOMPARE(failureOf(
                 openExport(&m_crypto, "{\"format\":\"keldora.export\",\"version\":2}", QStringLiteral("x"))),
             QStringLiteral("O arquivo não é uma exportação do Keldora que esta versão saiba ler."));
  }

  // An opened document written by someone else: a missing list is refused with a sentence, a
  // damaged item is skipped with its position and the others are read.
  void damagedDocuments_data() {
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QList<int>>("skipped");
    // The key here is not "items", so the list counts as missing. A rows value of -1 marks
    // documents refused as a whole.
    QTest::newRow("no list") << QByteArray(R"({"itens":[]})") << -1 << QList<int>{};
    QTest::newRow("list not an array") << QByteArray(R"({"items":{}})") << -1 << QList<int>{};
    QTest::newRow("not an object") << QByteArray(R"([1])") << -1 << QList<int>{};
    // Six items with assorted damage. Two are read as rows and three are reported by position; the
    // folder item yields no row.
    QTest::newRow("damaged items")
        << QByteArray(
               R"({"items":[7,{"id":"a"},{"id":"b","data":[1]},{"data":{"kind":"folder","title":"P"}},)"
               R"({"id":"c","data":{"kind":"login","title":"Bom"}},{"id":"d","data":{"kind":"nave"}}]})")
        << 2 << QList<int>{1, 2, 3};
  }
  void damagedDocuments() {
    QFETCH(QByteArray, document);
    QFETCH(int, rows);
    QFETCH(QList<int>, skipped);
    const Json parsed = parseJson(document.toStdString());
    if (rows < 0) {
      // A document without a usable items array throws instead of returning an empty source.
      QVERIFY_THROWS_EXCEPTION(FormatFailure, readExportSource(parsed));
      return;
    }
    const ImportSource source = readExportSource(parsed);
    QCOMPARE(static_cast<int>(source.rows.size()), rows);
    QList<int> lines;
    for (const SkippedRow& row : source.skipped) lines.append(row.line);
    QCOMPARE(lines, skipped);
  }

  // A document larger than one part is cut into several; dropping one is refused.
  void largeExportsSpanParts() {
    Json vault = Json::array();
    // Ten thousand items, each with a 40-character password and 60-character notes, make the
    // document big enough to need more than one part. The size check below confirms it.
    for (int i = 0; i < 10000; ++i)
      vault.push_back(vaultItem("id" + std::to_string(i), Json{{"kind", "login"},
                                                               {"title", "Item " + std::to_string(i)},
                                                               {"password", std::string(40, 'x')},
                                                               {"notes", std::string(60, 'n')}}));
    const QByteArray file = awaitTask(sealExport(&m_crypto, exportDocument(vault), QStringLiteral("grande")));
    Json parsed = parseJson(file.toStdString());
    QVERIFY(parsed["parts"].size() > 1);
    const Json document = awaitTask(openExport(&m_crypto, file, QStringLiteral("grande")));
    QCOMPARE(static_cast<int>(document["items"].size()), 10000);
    // Dropping the last part must be caught as an incomplete file, with the same sentence as a
    // changed ciphertext.
    parsed["parts"].erase(parsed["parts"].size() - 1);
    QCOMPARE(
        failureOf(openExport(&m_crypto, QByteArray::fromStdString(parsed.dump()), QStringLiteral("grande"))),
        QStringLiteral("O arquivo de exportação foi alterado ou está incompleto e não pode ser lido."));
  }

  // The plain CSV reads back through the browser layout with the same texts.
  void browserCsvReadsBack() {
    const SecretBytes csv = browserCsv(sampleVault());
    // The text is built from the view's pointer and the explicit size, not from a terminator.
    const QString text = QString::fromUtf8(csv.view().data(), static_cast<qsizetype>(csv.size()));
    // The export writes CRLF line ends and a note column after the four browser columns.
    QVERIFY(text.startsWith(QStringLiteral("name,url,username,password,note\r\n")));
    const ImportSource source = readCsvSource(ImportText{text, false}, QLatin1Char(','));
    QCOMPARE(source.layout, ImportLayout::BrowserCsv);
    // Only the login and the note come back as rows.
    QCOMPARE(static_cast<int>(source.rows.size()), 2);
    // Title and password keep their comma, quotes and newline through CSV quoting and parsing.
    QVERIFY(source.rows[0].data["title"] == Json("Banco, \"central\""));
    QVERIFY(source.rows[0].data["password"] == Json("p\"w,\n2"));
    QVERIFY(source.rows[0].data["uris"][0]["uri"] == Json("https://banco.example"));
    QVERIFY(source.rows[1].data["kind"] == Json("note"));
  }
};

QTEST_GUILESS_MAIN(ExportFileTest)
#include "tst_export_file.moc"
