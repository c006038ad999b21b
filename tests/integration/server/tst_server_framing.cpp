// Requests whose body a proxy in front could delimit differently from the service are refused and
// their connection closed, so a request hidden in their bytes is never answered. They are written
// on a raw TLS connection: an HTTP library would not send them.
#include <QtTest>

#include "raw_connection.h"
#include "service_caller.h"

using namespace kd;
using namespace kd::test;

namespace {

const QByteArray kBody = R"({"email":"ninguem@example.com"})";
const QByteArray kLength = QByteArray::number(kBody.size());
const QByteArray kOtherLength = QByteArray::number(kBody.size() + 8);

// kBody in one chunk, then the last chunk.
QByteArray chunked() {
  return QByteArray::number(kBody.size(), 16) + "\r\n" + kBody + "\r\n0\r\n\r\n";
}

}  // namespace

class ServerFramingTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QVERIFY2(m_server.start(), qPrintable(m_server.errorString())); }

  // Each request is followed, in the same write, by a GET of an address of its own.
  void bodyDelimiting_data() {
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("framing");  // the head's lines that delimit the body
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("refused");
    const QByteArray start = "/api/v1/auth/recovery/start";
    QTest::newRow("one length") << start << "Content-Length: " + kLength << kBody << false;
    QTest::newRow("the same length twice")
        << start << "Content-Length: " + kLength + "\r\nContent-Length: " + kLength << kBody << false;
    QTest::newRow("chunked") << start << QByteArray("Transfer-Encoding: chunked") << chunked() << false;
    QTest::newRow("chunked and a length")
        << start << "Transfer-Encoding: chunked\r\nContent-Length: " + kLength << chunked() << true;
    QTest::newRow("a length and chunked")
        << start << "Content-Length: " + kLength + "\r\nTransfer-Encoding: chunked" << chunked() << true;
    QTest::newRow("two different lengths")
        << start << "Content-Length: " + kLength + "\r\nContent-Length: " + kOtherLength << kBody << true;
    QTest::newRow("two lengths in one field")
        << start << "Content-Length: " + kLength + ", " + kOtherLength << kBody << true;
    QTest::newRow("unknown address, chunked and a length")
        << QByteArray("/api/v1/nowhere") << "Transfer-Encoding: chunked\r\nContent-Length: " + kLength
        << chunked() << true;
  }

  void bodyDelimiting() {
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, framing);
    QFETCH(QByteArray, body);
    QFETCH(bool, refused);
    const QByteArray next = "/api/v1/next-" + QByteArray::number(++m_rows);
    RawConnection connection(m_server);
    QVERIFY(connection.isEncrypted());
    connection.send("POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n" +
                    framing + "\r\n\r\n" + body + "GET " + next + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    const RawReplies received = connection.receive(2);

    if (!refused) {
      QCOMPARE(received.replies.size(), 2u);
      QCOMPARE(received.replies[0].status, 200);
      QCOMPARE(received.replies[1].status, 404);  // the next request on the connection is read as usual
      return;
    }
    QCOMPARE(received.replies.size(), 1u);
    const RawReply& reply = received.replies[0];
    QCOMPARE(reply.status, 400);
    const Json error = Json::parse(reply.body.cbegin(), reply.body.cend(), nullptr, false);
    QCOMPARE(error, (Json{{"error", {{"message", "O tamanho do corpo do pedido é ambíguo."}}}}));
    QVERIFY(received.closed);
    QVERIFY2(!m_server.log().contains(QString::fromLatin1(next)), qPrintable(m_server.log()));
  }

 private:
  TestServer m_server;
  int m_rows = 0;
};

QTEST_GUILESS_MAIN(ServerFramingTest)
#include "tst_server_framing.moc"
