/*
 * Tests the CSV import path from raw bytes to an import plan. readImportFile loads a file under a
 * size cap, and decodeImportText turns the bytes into text, falling back to Latin-1. parseCsv
 * splits the text into records tagged with their starting line. readCsvSource recognises a browser
 * or grouped header and turns each record into a row, a folder, or a skipped line with a reason.
 * planImport then sorts rows into fresh entries and duplicates against an existing vault. Problems
 * that stop the whole read throw FormatFailure and are compared by their sentence; bad rows are
 * reported and reading continues.
 */
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "core/failures.h"
#include "core/json_fields.h"
#include "transfer/csv_text.h"
#include "transfer/import_plan.h"
#include "transfer/import_source.h"

using namespace kd;
using namespace Qt::StringLiterals;

namespace {

// Browser layout with a trailing note column. kGroupedHeader adds Group first and TOTP last.
const QString kBrowserHeader = QStringLiteral("name,url,username,password,note\n");
const QString kGroupedHeader = QStringLiteral("Group,Title,Username,Password,URL,Notes,TOTP\n");

// Feeds already-decoded text, flagged as not Latin-1, to readCsvSource with a comma separator by
// default.
ImportSource readText(const QString& text, QChar separator = QLatin1Char(',')) {
  return readCsvSource(ImportText{text, false}, separator);
}

QString field(const ImportRow& row, const char* key) {
  return qTextOrEmpty(row.data, key);
}

// Returns the FormatFailure text, or an empty string when the action completes without throwing.
QString failureOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const FormatFailure& failure) {
    return failure.text();
  }
  return {};
}

Json vaultItem(const std::string& id, Json data, bool deleted = false) {
  return Json{{"id", id}, {"revision", 1}, {"deleted", deleted}, {"data", std::move(data)}};
}

}  // namespace

class ImportCsvTest : public QObject {
  Q_OBJECT

 private slots:
  // The records of a CSV text, field by field, with the line each starts on.
  void parsesRecords_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QList<QStringList>>("records");
    QTest::addColumn<QList<int>>("lines");
    // The lines column holds the line on which each record starts, not the line where it ends.
    QTest::newRow("LF") << QStringLiteral("a,b\nc,d\n") << QStringLiteral(",")
                        << QList<QStringList>{{u"a"_s, u"b"_s}, {u"c"_s, u"d"_s}} << QList<int>{1, 2};
    QTest::newRow("CRLF, no final break")
        << QStringLiteral("a,b\r\nc,d") << QStringLiteral(",")
        << QList<QStringList>{{u"a"_s, u"b"_s}, {u"c"_s, u"d"_s}} << QList<int>{1, 2};
    QTest::newRow("quoted comma, quote and new lines")
        << QStringLiteral("t,n\r\n\"x, y\",\"say \"\"hi\"\"\r\nline 2\nline 3\"\nlast,1\n")
        << QStringLiteral(",")
        << QList<QStringList>{{u"t"_s, u"n"_s},
                              {u"x, y"_s, u"say \"hi\"\r\nline 2\nline 3"_s},
                              {u"last"_s, u"1"_s}}
        << QList<int>{1, 2, 5};
    QTest::newRow("empty rows left out")
        << QStringLiteral("a,b\n\n,\r\n\nc,d\n") << QStringLiteral(",")
        << QList<QStringList>{{u"a"_s, u"b"_s}, {u"c"_s, u"d"_s}} << QList<int>{1, 5};
    // With ';' as separator, the comma is plain text. The quoted "b;c" is followed by ",d" in the
    // same field, giving "b;c,d".
    QTest::newRow("semicolons") << QStringLiteral("a;\"b;c\",d\n") << QStringLiteral(";")
                                << QList<QStringList>{{u"a"_s, u"b;c,d"_s}} << QList<int>{1};
    // A quoted empty field and a trailing separator both give empty fields. The record has three
    // fields and is kept because "x" is not empty.
    QTest::newRow("empty quoted and trailing empty")
        << QStringLiteral("\"\",x,\n") << QStringLiteral(",") << QList<QStringList>{{u""_s, u"x"_s, u""_s}}
        << QList<int>{1};
  }
  void parsesRecords() {
    QFETCH(QString, text);
    QFETCH(QString, separator);
    QFETCH(QList<QStringList>, records);
    QFETCH(QList<int>, lines);
    // Only the first character of the separator column is passed.
    const std::vector<CsvRecord> parsed = parseCsv(text, separator.at(0));
    QCOMPARE(static_cast<int>(parsed.size()), records.size());
    for (int i = 0; i < records.size(); ++i) {
      QCOMPARE(parsed[static_cast<std::size_t>(i)].fields, records[i]);
      QCOMPARE(parsed[static_cast<std::size_t>(i)].line, lines[i]);
    }
  }

  void unclosedQuoteNamesItsLine() {
    QCOMPARE(failureOf([] { parseCsv(QStringLiteral("a,b\n1,\"open\n2,3\n"), QLatin1Char(',')); }),
             QStringLiteral("Aspas abertas na linha 2 não foram fechadas até o fim do arquivo."));
  }

  // Byte-order marks and encodings: UTF-8 is read as it is; a file that is not UTF-8 is read as
  // Latin-1 and says so.
  void decodesText_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("latin1");
    // The UTF-8 byte-order mark EF BB BF is removed from the text.
    QTest::newRow("UTF-8 with BOM") << QByteArray("\xEF\xBB\xBFname,S\xC3\xA3o") << QStringLiteral("name,São")
                                    << false;
    QTest::newRow("UTF-8") << QByteArray("Jo\xC3\xA3o") << QStringLiteral("João") << false;
    // E3 and E7 followed by ASCII letters are not valid UTF-8, so the bytes are read as Latin-1
    // and the latin1 flag is set.
    QTest::newRow("Latin-1") << QByteArray("Jo\xE3o,cora\xE7\xE3o") << QStringLiteral("João,coração") << true;
  }
  void decodesText() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QFETCH(bool, latin1);
    const ImportText decoded = decodeImportText(bytes);
    QCOMPARE(decoded.text, text);
    QCOMPARE(decoded.latin1, latin1);
  }

  // A browser file: entries with their sites, notes without a login, columns in another order.
  void readsBrowserLayout() {
    // The header is capitalised and in another order, yet the browser layout is recognised, so
    // columns are matched by name.
    const ImportSource source =
        readText(QStringLiteral("Username,Name,URL,Password,Note\n"
                                "ana,Banco,https://banco.example,s3nha,\"conta, corrente\"\n"
                                ",Receita,,,\"2 ovos\n1 xícara\"\n"
                                "bob,,mail.example,pw,\n"));
    QCOMPARE(source.layout, ImportLayout::BrowserCsv);
    QVERIFY(source.skipped.empty());
    QCOMPARE(static_cast<int>(source.rows.size()), 3);
    QCOMPARE(field(source.rows[0], "title"), QStringLiteral("Banco"));
    QCOMPARE(field(source.rows[0], "kind"), QStringLiteral("login"));
    QCOMPARE(field(source.rows[0], "password"), QStringLiteral("s3nha"));
    QCOMPARE(field(source.rows[0], "notes"), QStringLiteral("conta, corrente"));
    QCOMPARE(toQString(source.rows[0].data["uris"][0]["uri"].get<std::string>()),
             QStringLiteral("https://banco.example"));
    // A record with only a name and a note becomes a note rather than a login.
    QCOMPARE(field(source.rows[1], "kind"), QStringLiteral("note"));
    QCOMPARE(field(source.rows[1], "notes"), QStringLiteral("2 ovos\n1 xícara"));
    QCOMPARE(source.rows[1].line, 3);
    // Without a name, the site's host names the entry.
    QCOMPARE(field(source.rows[2], "title"), QStringLiteral("mail.example"));
    QCOMPARE(source.rows[2].line, 5);
  }

  // A grouped file: groups become folders, TOTP goes through the editor's check.
  void readsGroupedLayout() {
    const ImportSource source = readText(
        kGroupedHeader + QStringLiteral("Pessoal,Correio,eu,pw,https://mail.example,,JBFHX9CSUMMI2IFV\n"
                                        "Trabalho,VPN,eu,pw2,vpn.example,nota,"
                                        "otpauth://totp/VPN:eu?secret=JBFHX9CSUMMI2IFV&digits=8\n"
                                        "Pessoal,Ruim,eu,pw3,,,não é chave\n"
                                        ",Solto,eu,pw4,,,\n"));
    QCOMPARE(source.layout, ImportLayout::GroupedCsv);
    // Folders are listed once each, in first-seen order, and an empty group adds none.
    QCOMPARE(source.folders, (std::vector<QString>{QStringLiteral("Pessoal"), QStringLiteral("Trabalho")}));
    QCOMPARE(static_cast<int>(source.rows.size()), 3);
    QCOMPARE(source.rows[0].folder, QStringLiteral("Pessoal"));
    QCOMPARE(field(source.rows[0], "totp"), QStringLiteral("JBFHX9CSUMMI2IFV"));
    // An otpauth URI is kept as a URI, not reduced to its secret.
    QVERIFY(field(source.rows[1], "totp").startsWith(QStringLiteral("otpauth://")));
    QCOMPARE(source.rows[2].folder, QString());
    QCOMPARE(static_cast<int>(source.skipped.size()), 1);
    QCOMPARE(source.skipped[0].line, 4);
    QCOMPARE(source.skipped[0].reason, QStringLiteral("Chave TOTP inválida. Use Base32 ou otpauth://."));
  }

  // Rows that cannot be used are listed with their line and reason; the others are read.
  void skipsBadRows() {
    const ImportSource source = readText(kBrowserHeader + QStringLiteral("a,b\n"
                                                                         ",,,,\n"
                                                                         "x,,u,p,n,extra\n"
                                                                         "Bom,,u,p\n"
                                                                         ",,,,\"\"\n"
                                                                         "Nada,,,,\n"));
    QCOMPARE(static_cast<int>(source.skipped.size()), 2);
    QCOMPARE(source.skipped[0].line, 2);
    QCOMPARE(source.skipped[0].reason, QStringLiteral("A linha tem 2 colunas; o cabeçalho tem 5."));
    QCOMPARE(source.skipped[1].line, 4);
    // A row without its trailing note, and a titled note without text, are read.
    QCOMPARE(static_cast<int>(source.rows.size()), 2);
    QCOMPARE(field(source.rows[0], "title"), QStringLiteral("Bom"));
    QCOMPARE(field(source.rows[1], "kind"), QStringLiteral("note"));
  }

  void refusesUnknownFiles_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    // A text of only line breaks yields no records and counts as empty.
    QTest::newRow("empty") << QStringLiteral("\n\n") << QStringLiteral("O arquivo está vazio.");
    // name,url,password lacks username, so neither layout matches and the generic sentence names
    // both accepted headers.
    QTest::newRow("missing column")
        << QStringLiteral("name,url,password\na,b,c\n")
        << QStringLiteral(
               "O cabeçalho do arquivo não é de um formato conhecido. Use CSV de navegador "
               "(name,url,username,password) ou CSV com grupos (Group,Title,Username,Password,URL,Notes).");
    // A header that would match only when split at semicolons gets a hint to choose that option,
    // instead of the generic message.
    QTest::newRow("semicolons read as commas")
        << QStringLiteral("name;url;username;password\na;b;c;d\n")
        << QStringLiteral(
               "O cabeçalho parece separado por ponto e vírgula. Marque \"Separado por ponto e vírgula\" "
               "e tente de novo.");
  }
  void refusesUnknownFiles() {
    QFETCH(QString, text);
    QFETCH(QString, message);
    QCOMPARE(failureOf([&] { readText(text); }), message);
  }

  void readsSemicolonFiles() {
    const ImportSource source = readText(
        QStringLiteral("name;url;username;password\nBanco;b.example;ana;\"p;w\"\n"), QLatin1Char(';'));
    QCOMPARE(static_cast<int>(source.rows.size()), 1);
    QCOMPARE(field(source.rows[0], "password"), QStringLiteral("p;w"));
  }

  void readsTenThousandRows() {
    QString text = kBrowserHeader;
    for (int i = 0; i < 10000; ++i)
      text += QStringLiteral("Item %1,https://s%1.example,user%1,\"p,%1\",\"n\n%1\"\n").arg(i);
    const ImportSource source = readText(text);
    QCOMPARE(static_cast<int>(source.rows.size()), 10000);
    QVERIFY(source.skipped.empty());
    QCOMPARE(field(source.rows[9999], "password"), QStringLiteral("p,9999"));
    QCOMPARE(source.rows[9999].line, 2 + 2 * 9999);
  }

  // A file over the limit is refused from its size, before anything is read.
  void refusesLargeFiles() {
    QTemporaryDir dir;
    QFile big(dir.filePath(QStringLiteral("grande.csv")));
    QVERIFY(big.open(QIODevice::WriteOnly));
    // Resizing sets a 50 MiB size without writing content, which is enough to trip the 20 MB
    // limit.
    QVERIFY(big.resize(50LL * 1024 * 1024));
    big.close();
    QCOMPARE(failureOf([&] { readImportFile(big.fileName()); }),
             QStringLiteral("O arquivo tem mais de 20 MB e não pode ser importado."));
    QFile small(dir.filePath(QStringLiteral("pequeno.csv")));
    QVERIFY(small.open(QIODevice::WriteOnly));
    small.write("name,url,username,password\n");
    small.close();
    // Under the limit, the bytes come back unchanged.
    QCOMPARE(readImportFile(small.fileName()), QByteArray("name,url,username,password\n"));
    // For a missing file, the sentence names the file name only, not the temporary directory path.
    QCOMPARE(failureOf([&] { readImportFile(dir.filePath(QStringLiteral("falta.csv"))); }),
             QStringLiteral("O arquivo falta.csv não foi encontrado."));
  }

  // The preview: new entries, duplicates of the vault and of earlier rows, folders the vault lacks.
  void plansAgainstTheVault() {
    // The vault holds the folder Pessoal, a live Correio login for "eu" on mail.example, and a
    // deleted VPN login.
    const Json vault = Json::array({
        vaultItem("f1", Json{{"kind", "folder"}, {"title", "Pessoal"}}),
        vaultItem("i1", Json{{"kind", "login"},
                             {"title", "Correio"},
                             {"username", "eu"},
                             {"uris", Json::array({Json{{"uri", "https://mail.example"}}})}}),
        vaultItem("i2", Json{{"kind", "login"}, {"title", "VPN"}, {"username", "eu"}}, true),
    });
    ImportSource source =
        readText(kGroupedHeader + QStringLiteral("Pessoal,Correio,eu,novo,https://MAIL.example,,\n"
                                                 "Trabalho,VPN,eu,pw,,,\n"
                                                 "Trabalho,VPN,eu,pw,,,\n"
                                                 "Pessoal,Correio,outro,pw,https://mail.example,,\n"
                                                 ",Receita,,,,bolo,\n"));
    const ImportPlan plan = planImport(std::move(source), vault);
    QCOMPARE(static_cast<int>(plan.fresh.size()), 3);
    QCOMPARE(static_cast<int>(plan.duplicates.size()), 2);
    QCOMPARE(plan.duplicates[0].line, 2);
    QCOMPARE(plan.duplicates[1].line, 4);
    // Pessoal already exists in the vault, so only Trabalho is new.
    QCOMPARE(plan.newFolders, std::vector<QString>{QStringLiteral("Trabalho")});
    QCOMPARE(plan.countOf("login", false), 2);
    QCOMPARE(plan.countOf("note", false), 1);
    QCOMPARE(plan.countOf("login", true), 4);
    // With duplicates included, the rows run in line order from 2 to 6.
    const auto all = plan.rowsToCreate(true);
    QCOMPARE(all.front()->line, 2);
    QCOMPARE(all.back()->line, 6);
    // folderIdTitled maps a folder title to its vault id.
    QCOMPARE(folderIdTitled(vault, QStringLiteral("Pessoal")), std::string("f1"));
  }
};

QTEST_GUILESS_MAIN(ImportCsvTest)
#include "tst_import_csv.moc"
