// Connections that are idle, slow or too many are closed or refused without taking the service
// from anyone else, and a body larger than its route allows is refused from its declared length,
// before it is read. Everything here goes over real sockets to a service with short limits.
#include <QElapsedTimer>
#include <QTcpSocket>
#include <QtTest>
#include <memory>
#include <vector>

#include "raw_connection.h"
#include "service_caller.h"

using namespace kd;
using namespace kd::test;

namespace {

constexpr int kShortMs = 400;

const QByteArray kRecoveryStart = "/api/v1/auth/recovery/start";

QByteArray post(const QByteArray& path, const QByteArray& framing) {
  return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n" + framing +
         "\r\n\r\n";
}

TestServerOptions shortLimits() {
  const QString shortMs = QString::number(kShortMs);
  return {.serveOptions = {QStringLiteral("--handshake-timeout"), shortMs, QStringLiteral("--head-timeout"),
                           shortMs, QStringLiteral("--body-timeout"), shortMs,
                           QStringLiteral("--idle-timeout"), shortMs,
                           QStringLiteral("--max-connections-per-address"), QStringLiteral("200")}};
}

// A plain TCP connection that never starts TLS.
std::unique_ptr<QTcpSocket> silentConnection(const TestServer& server) {
  auto socket = std::make_unique<QTcpSocket>();
  socket->connectToHost(QStringLiteral("127.0.0.1"), server.port());
  socket->waitForConnected(5000);
  return socket;
}

// Whether the service closes the socket within `limitMs`.
bool closedWithin(QTcpSocket& socket, int limitMs) {
  QElapsedTimer timer;
  timer.start();
  while (socket.state() == QAbstractSocket::ConnectedState && timer.elapsed() < limitMs) {
    socket.readAll();
    socket.waitForReadyRead(50);
  }
  return socket.state() != QAbstractSocket::ConnectedState;
}

// Whether the service closes a connection after refusing on it (it waits a little for the client to
// read the answer), without another reply.
bool closesWithoutReply(RawConnection& connection) {
  const RawReplies after = connection.receive(1, 5000);
  return after.closed && after.replies.empty();
}

}  // namespace

class ServerConnectionsTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
    QVERIFY2(m_capped.start(), qPrintable(m_capped.errorString()));
  }

  // A connection that never completes its handshake, one that sends nothing after it, and one that
  // stays silent after a reply are all closed; none of them is answered.
  void idleConnectionsAreClosed() {
    std::unique_ptr<QTcpSocket> silent = silentConnection(m_server);
    QVERIFY(closedWithin(*silent, 10 * kShortMs));

    RawConnection idle(m_server);
    QVERIFY(idle.isEncrypted());
    const RawReplies none = idle.receive(1, 10 * kShortMs);
    QVERIFY(none.replies.empty());
    QVERIFY(none.closed);

    RawConnection kept(m_server);
    kept.send("GET /api/v1/nowhere HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    const RawReplies answered = kept.receive(1);
    QCOMPARE(answered.replies.size(), 1u);
    QCOMPARE(answered.replies[0].status, 404);
    QVERIFY(!answered.closed);
    QVERIFY(kept.receive(2, 10 * kShortMs).closed);
  }

  // Many connections that never start TLS do not keep a real client out: each is dropped when its
  // handshake time is up, and the client's request is answered.
  void silentConnectionsDoNotTakeTheServiceOffline() {
    std::vector<std::unique_ptr<QTcpSocket>> silent;
    for (int i = 0; i < 120; ++i) silent.push_back(silentConnection(m_server));
    ServiceCaller caller(m_server);
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(caller.get(QStringLiteral("/nowhere")).status, 404);
    QVERIFY2(timer.elapsed() < 10 * kShortMs, qPrintable(QString::number(timer.elapsed())));
  }

  // A request whose head or body stops arriving is answered 408 and its connection closed.
  void slowRequestsAreRefused_data() {
    QTest::addColumn<QByteArray>("sent");
    QTest::newRow("head unfinished") << QByteArray("POST /api/v1/auth/recovery/start HTTP/1.1\r\nHost: 1");
    QTest::newRow("body unfinished") << post(kRecoveryStart, "Content-Length: 40") + R"({"email":)";
    QTest::newRow("chunked body unfinished")
        << post(kRecoveryStart, "Transfer-Encoding: chunked") + "20\r\n" + R"({"email":)";
  }

  void slowRequestsAreRefused() {
    QFETCH(QByteArray, sent);
    RawConnection connection(m_server);
    connection.send(sent);
    const RawReplies replies = connection.receive(1, 10 * kShortMs);
    QCOMPARE(replies.replies.size(), 1u);
    QCOMPARE(replies.replies[0].status, 408);
    QVERIFY(closesWithoutReply(connection));
  }

  // The declared length is checked against the route's limit before any of the body is read: a
  // 2 GiB body is refused at once. A route that takes large bodies accepts what it allows (here
  // refused later for its missing token, not for its size).
  void bodiesOverTheirRouteLimitAreRefusedFromTheirHead_data() {
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<qint64>("length");
    QTest::addColumn<int>("status");
    QTest::newRow("2 GiB") << kRecoveryStart << qint64{2} * 1024 * 1024 * 1024 << 413;
    QTest::newRow("just over 2 MiB") << kRecoveryStart << qint64{2} * 1024 * 1024 + 1 << 413;
    QTest::newRow("unknown address, 3 MiB")
        << QByteArray("/api/v1/nowhere") << qint64{3} * 1024 * 1024 << 413;
    QTest::newRow("new collection, 3 MiB")
        << QByteArray("/api/v1/sharing/collections") << qint64{3} * 1024 * 1024 << 401;
    QTest::newRow("new collection key, 3 MiB")
        << QByteArray("/api/v1/sharing/collections/c1/rekey") << qint64{3} * 1024 * 1024 << 401;
  }

  void bodiesOverTheirRouteLimitAreRefusedFromTheirHead() {
    QFETCH(QByteArray, path);
    QFETCH(qint64, length);
    QFETCH(int, status);
    RawConnection connection(m_server);
    connection.send(post(path, "Content-Length: " + QByteArray::number(length)));
    if (status != 413) connection.send(QByteArray(length, ' '));
    const RawReplies replies = connection.receive(1, 10000);
    QCOMPARE(replies.replies.size(), 1u);
    QCOMPARE(replies.replies[0].status, status);
  }

  // A chunked body is counted as it arrives and refused once it passes the limit.
  void chunkedBodyOverTheLimitIsRefused() {
    RawConnection connection(m_server);
    connection.send(post(kRecoveryStart, "Transfer-Encoding: chunked"));
    const QByteArray chunk(512 * 1024, 'a');
    for (int i = 0; i < 5; ++i)
      connection.send(QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n");
    const RawReplies replies = connection.receive(1, 10000);
    QCOMPARE(replies.replies.size(), 1u);
    QCOMPARE(replies.replies[0].status, 413);
    QVERIFY(closesWithoutReply(connection));
  }

  // One address may hold only so many connections; the next is closed before its handshake, and
  // once one of the others closes a new one is served.
  void connectionsFromOneAddressAreCapped() {
    std::vector<std::unique_ptr<RawConnection>> open;
    for (int i = 0; i < 3; ++i) {
      open.push_back(std::make_unique<RawConnection>(m_capped));
      QVERIFY(open.back()->isEncrypted());
    }
    RawConnection refused(m_capped);
    QVERIFY(!refused.isEncrypted());
    open.front().reset();
    QTest::qWait(300);
    QVERIFY(RawConnection(m_capped).isEncrypted());
    open[1]->send("GET /api/v1/nowhere HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    const RawReplies replies = open[1]->receive(1);
    QCOMPARE(replies.replies.size(), 1u);
    QCOMPARE(replies.replies[0].status, 404);
  }

 private:
  TestServer m_server{shortLimits()};
  TestServer m_capped{
      {.serveOptions = {QStringLiteral("--max-connections-per-address"), QStringLiteral("3")}}};
};

QTEST_MAIN(ServerConnectionsTest)
#include "tst_server_connections.moc"
