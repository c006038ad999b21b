// Sign-ins under load: their password checks run beside the event loop, so other requests are
// answered while a flood of sign-ins is checked, and one client address may try only so often.
#include <QtTest>
#include <memory>
#include <vector>

#include "raw_connection.h"
#include "service_caller.h"

using namespace kd;
using namespace kd::test;

namespace {

const QString kPassword = QStringLiteral("senha-de-entrada-1");
// Sign-ins of the flood: with one password thread they take seconds to check.
constexpr int kFlood = 24;

QByteArray rawSignIn(const QString& email) {
  const QByteArray body = QByteArray::fromStdString(dumpJson(
      Json{{"email", toUtf8(email)}, {"password", "errada-1234"}, {"otp", ""}, {"device_name", "Carga"}}));
  return "POST /api/v1/auth/login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
         "Content-Length: " +
         QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

}  // namespace

class ServerSignInLimitsTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QVERIFY2(m_oneWorker.start(), qPrintable(m_oneWorker.errorString()));
    QVERIFY2(m_limited.start(), qPrintable(m_limited.errorString()));
  }

  // Many sign-ins wait for one password thread; a request sent after them on another connection
  // is answered before most of them, and a sign-in whose client left meanwhile does no harm.
  void otherRequestsAreAnsweredDuringASignInFlood() {
    RawConnection other(m_oneWorker);
    QVERIFY(other.isEncrypted());
    std::vector<std::unique_ptr<RawConnection>> flood;
    for (int i = 0; i < kFlood; ++i) {
      flood.push_back(std::make_unique<RawConnection>(m_oneWorker));
      QVERIFY(flood.back()->isEncrypted());
    }
    // Unknown e-mails: no account slows them down, and each costs a full check all the same.
    for (int i = 0; i < kFlood; ++i)
      flood[i]->send(rawSignIn(QStringLiteral("ninguem%1@example.com").arg(i)));
    QTest::qWait(100);
    flood[1].reset();
    other.send("GET /api/v1/nowhere HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    const RawReplies answered = other.receive(1);
    QCOMPARE(answered.replies.size(), 1u);
    QCOMPARE(answered.replies[0].status, 404);
    std::vector<int> statuses;
    for (const auto& connection : flood) {
      if (!connection) continue;
      const RawReplies replies = connection->receive(1, 60000);
      statuses.push_back(replies.replies.empty() ? 0 : replies.replies[0].status);
    }
    QCOMPARE(statuses, std::vector<int>(kFlood - 1, 401));
    // The service logs each request as it answers it: most sign-ins after the GET.
    const QString log = m_oneWorker.log();
    const qsizetype get = log.indexOf(QStringLiteral("GET /api/v1/nowhere 404"));
    QVERIFY(get >= 0);
    const qsizetype signInsAfter = log.mid(get).count(QStringLiteral("POST /api/v1/auth/login 401"));
    QVERIFY2(signInsAfter >= kFlood / 2, qPrintable(log));
  }

  // Over the limit of its address a sign-in is refused before its password is checked, with the
  // seconds to wait; a minute later it may try again.
  void signInsFromOneAddressAreLimited() {
    ServiceCaller caller(m_limited);
    for (int i = 0; i < 3; ++i)
      QCOMPARE(caller.signIn(QStringLiteral("ninguem@example.com"), kPassword).status, 401);
    const ServiceReply limited = caller.signIn(QStringLiteral("ninguem@example.com"), kPassword);
    QCOMPARE(limited.status, 429);
    QVERIFY(limited.message().startsWith(QStringLiteral("Muitas tentativas de entrada deste endereço.")));
    const int wait = limited.header("Retry-After").toInt();
    QVERIFY2(wait > 0 && wait <= 60, limited.header("Retry-After").constData());
    QCOMPARE(caller.get(QStringLiteral("/nowhere")).status, 404);
    m_limited.advanceClock(61);
    QCOMPARE(caller.signIn(QStringLiteral("ninguem@example.com"), kPassword).status, 401);
  }

 private:
  TestServer m_oneWorker{{.serveOptions = {QStringLiteral("--password-workers"), QStringLiteral("1")}}};
  TestServer m_limited{{.signInsPerMinute = 3}};
};

QTEST_MAIN(ServerSignInLimitsTest)
#include "tst_server_sign_in_limits.moc"
