/*
 * Checks readSyncPage on parsed change-log pages. A valid page yields its cursor, its has_more
 * flag and a reference to its changes array. A page with a wrong type, a missing field, an
 * out-of-range cursor, or a cursor that does not move forward while more pages are due raises
 * FormatFailure with a single fixed text.
 */
#include <QTest>

#include "core/failures.h"
#include "session/flows/sync_page.h"

using namespace kd;

// Reading one page of the change log: what a valid page hands on, and every page that must end
// the sync with a failure instead of asking for the same page again or stopping early.
class SyncPageTest : public QObject {
  Q_OBJECT

 private slots:
  void readsAValidPage_data() {
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<qint64>("sent");
    QTest::addColumn<qint64>("cursor");
    QTest::addColumn<bool>("hasMore");
    QTest::addColumn<int>("changes");

    // The rows fix the cursor rule. While has_more is true the cursor must rise above the one
    // sent, by any amount. On the last page it may equal the one sent: 9 sent, 9 returned.
    QTest::newRow("first of several") << QByteArray(R"({"changes": [{"item_id": "a"}, {"item_id": "b"}],
                                                       "cursor": 2, "has_more": true})")
                                      << qint64(0) << qint64(2) << true << 2;
    QTest::newRow("cursor jumps over removed changes")
        << QByteArray(R"({"changes": [{"item_id": "c"}], "cursor": 40, "has_more": true})") << qint64(2)
        << qint64(40) << true << 1;
    QTest::newRow("empty page that moves on")
        << QByteArray(R"({"changes": [], "cursor": 7, "has_more": true})") << qint64(5) << qint64(7) << true
        << 0;
    QTest::newRow("last page") << QByteArray(
                                      R"({"changes": [{"item_id": "d"}], "cursor": 9, "has_more": false})")
                               << qint64(7) << qint64(9) << false << 1;
    QTest::newRow("empty last page keeps the cursor")
        << QByteArray(R"({"changes": [], "cursor": 9, "has_more": false})") << qint64(9) << qint64(9) << false
        << 0;
  }

  void readsAValidPage() {
    QFETCH(QByteArray, page);
    QFETCH(qint64, sent);
    const Json reply = parseJson(page.toStdString());
    const SyncPage read = readSyncPage(reply, sent);
    QTEST(static_cast<qint64>(read.cursor), "cursor");
    QTEST(read.hasMore, "hasMore");
    QTEST(static_cast<int>(read.changes.size()), "changes");
    // Comparing addresses shows that changes refers into reply rather than holding a copy, so the
    // reply must outlive the page that was read.
    QCOMPARE(&read.changes, &reply["changes"]);
  }

  void refusesAnInvalidPage_data() {
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<qint64>("sent");

    QTest::newRow("has_more missing") << QByteArray(R"({"changes": [], "cursor": 3})") << qint64(0);
    QTest::newRow("has_more a string")
        << QByteArray(R"({"changes": [], "cursor": 3, "has_more": "true"})") << qint64(0);
    QTest::newRow("has_more a number")
        << QByteArray(R"({"changes": [], "cursor": 3, "has_more": 1})") << qint64(0);
    QTest::newRow("has_more null") << QByteArray(R"({"changes": [], "cursor": 3, "has_more": null})")
                                   << qint64(0);
    QTest::newRow("cursor missing") << QByteArray(R"({"changes": [], "has_more": false})") << qint64(0);
    QTest::newRow("cursor a string") << QByteArray(R"({"changes": [], "cursor": "3", "has_more": true})")
                                     << qint64(0);
    QTest::newRow("cursor a fraction")
        << QByteArray(R"({"changes": [], "cursor": 3.5, "has_more": true})") << qint64(0);
    // This value is larger than any qint64 can hold.
    QTest::newRow("cursor beyond 64 bits")
        << QByteArray(R"({"changes": [], "cursor": 18446744073709551615, "has_more": true})") << qint64(0);
    // Returning the same cursor with has_more true would make the caller ask for the same page
    // again, whether or not the page carried changes.
    QTest::newRow("cursor stays with more to come")
        << QByteArray(R"({"changes": [{"item_id": "a"}], "cursor": 4, "has_more": true})") << qint64(4);
    QTest::newRow("empty page that stays")
        << QByteArray(R"({"changes": [], "cursor": 4, "has_more": true})") << qint64(4);
    QTest::newRow("cursor goes back")
        << QByteArray(R"({"changes": [], "cursor": 2, "has_more": true})") << qint64(4);
    QTest::newRow("changes missing") << QByteArray(R"({"cursor": 3, "has_more": false})") << qint64(0);
    QTest::newRow("changes an object")
        << QByteArray(R"({"changes": {}, "cursor": 3, "has_more": false})") << qint64(0);
    // A top-level array is refused before any field is read.
    QTest::newRow("not an object") << QByteArray(R"([])") << qint64(0);
  }

  void refusesAnInvalidPage() {
    QFETCH(QByteArray, page);
    QFETCH(qint64, sent);
    const Json reply = parseJson(page.toStdString());
    try {
      readSyncPage(reply, sent);
      // This line is reached only if nothing was thrown. An exception of any other type escapes
      // the catch and fails the test.
      QFAIL("the page must be refused");
    } catch (const FormatFailure& refused) {
      QCOMPARE(refused.text(), QStringLiteral("O serviço enviou uma página de sincronização inválida."));
    }
  }
};

// No application object is created. Parsing needs no event loop.
QTEST_APPLESS_MAIN(SyncPageTest)
#include "tst_sync_page.moc"
