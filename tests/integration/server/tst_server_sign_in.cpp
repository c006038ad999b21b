// Signing in, second factors, the slow-down of repeated failures, bearer tokens and their life.
#include <QtTest>

#include "service_caller.h"

using namespace kd;
using namespace kd::test;

namespace {

const QString kEmail = QStringLiteral("ana@example.com");
const QString kPassword = QStringLiteral("senha-de-entrada-1");

Json loginBody(const QString& email, const QString& password, const QString& otp = {}) {
  return {{"email", toUtf8(email)},
          {"password", toUtf8(password)},
          {"otp", toUtf8(otp)},
          {"device_name", "Keldora em linux"}};
}

}  // namespace

class ServerSignInTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    m_server = std::make_unique<TestServer>();
    QVERIFY2(m_server->start(), qPrintable(m_server->errorString()));
    m_userId = m_server->addAccount(kEmail, kPassword);
    QVERIFY2(!m_userId.isEmpty(), qPrintable(m_server->errorString()));
    m_caller = std::make_unique<ServiceCaller>(*m_server);
  }

  void cleanup() {
    m_caller.reset();
    m_server.reset();
  }

  void passwordSignInGivesATokenForTheAccount() {
    const ServiceReply reply = m_caller->signIn(QStringLiteral("  Ana@Example.com"), kPassword);
    QCOMPARE(reply.status, 200);
    QCOMPARE(toQString(reply.body["user"]["id"].get<std::string>()), m_userId);
    QVERIFY(!m_caller->token().isEmpty());
    const ServiceReply keys = m_caller->get(QStringLiteral("/vault/keys"));
    QCOMPARE(keys.status, 200);
    QVERIFY(keys.body["keyring"].is_null());
    QCOMPARE(keys.body["credential_revision"], 0);
  }

  void wrongPasswordAndUnknownAccountAreRefusedAlike() {
    const ServiceReply wrong =
        m_caller->post(QStringLiteral("/auth/login"), loginBody(kEmail, QStringLiteral("errada-1234")));
    const ServiceReply unknown = m_caller->post(QStringLiteral("/auth/login"),
                                                loginBody(QStringLiteral("bia@example.com"), kPassword));
    QCOMPARE(wrong.status, 401);
    QCOMPARE(unknown.status, 401);
    QCOMPARE(wrong.message(), QStringLiteral("E-mail ou senha de entrada incorretos."));
    QCOMPARE(unknown.message(), wrong.message());
  }

  void bearerRefusals_data() {
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("path");
    const QStringList paths = {
        QStringLiteral("GET /vault/keys"),     QStringLiteral("GET /sync/changes?cursor=0"),
        QStringLiteral("POST /pairings"),      QStringLiteral("POST /auth/trust"),
        QStringLiteral("GET /auth/approvals"), QStringLiteral("POST /me/deletion/start")};
    for (const QString& entry : paths) {
      const QString method = entry.section(QLatin1Char(' '), 0, 0);
      const QString path = entry.section(QLatin1Char(' '), 1);
      QTest::addRow("none %s", qPrintable(path)) << QString() << method << path;
      QTest::addRow("unknown %s", qPrintable(path)) << QStringLiteral("not-a-token") << method << path;
    }
  }

  void bearerRefusals() {
    QFETCH(QString, token);
    QFETCH(QString, method);
    QFETCH(QString, path);
    m_caller->setToken(token);
    const ServiceReply reply = m_caller->call(method.toLatin1(), path, Json::object());
    QCOMPARE(reply.status, 401);
    QVERIFY(!reply.message().isEmpty());
  }

 private:
  std::unique_ptr<TestServer> m_server;
  std::unique_ptr<ServiceCaller> m_caller;
  QString m_userId;
};

QTEST_GUILESS_MAIN(ServerSignInTest)
#include "tst_server_sign_in.moc"
