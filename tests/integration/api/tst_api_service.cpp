#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "api_outcome.h"
#include "net/api_client.h"
#include "storage/installation_id.h"
#include "test_server.h"

using namespace kd;
using namespace kd::test;

namespace {

const QString kEmail = QStringLiteral("ana.souza@exemplo.com.br");
const QString kPassword = QStringLiteral("senha de entrada comprida");

Json loginBody(const QString& password) {
  return Json{{"email", toUtf8(kEmail)},
              {"password", toUtf8(password)},
              {"otp", ""},
              {"device_name", "Keldora em linux"}};
}

}  // namespace

// The API client against the reference service over TLS: what the service makes of the
// headers the client sends (it does not echo them, so each check goes through an endpoint
// whose answer depends on one of them).
class ApiServiceTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
    QVERIFY2(!m_server.addAccount(kEmail, kPassword).isEmpty(), qPrintable(m_server.errorString()));
    m_installationId = std::make_unique<InstallationId>(m_files.path());
    m_client = std::make_unique<ApiClient>(
        ApiClientSettings{m_server.baseUrl(), m_server.caCertificatePath()}, *m_installationId,
        [this] { return SecretBytes::fromText(toUtf8(m_token)); });
  }

  void cleanupTestCase() {
    m_client.reset();
    m_server.stop();
  }

  void init() { m_token.clear(); }

  void unauthorizedSignInShowsTheServiceMessage() {
    QCOMPARE(outcomeOf(m_client->api(QStringLiteral("/auth/login"),
                                     {.method = "POST", .body = loginBody(QStringLiteral("senha errada"))})),
             QStringLiteral("general E-mail ou senha de entrada incorretos."));
  }

  void unauthorizedVaultRequestExpiresTheSession() {
    QCOMPARE(outcomeOf(m_client->api(QStringLiteral("/vault/keys"))),
             QStringLiteral("state SESSION_EXPIRED"));
  }

  void bearerTokenIsSentOnlyWhileSet() {
    m_token = signIn();
    QVERIFY(!m_token.isEmpty());
    const QString keys = outcomeOf(m_client->api(QStringLiteral("/vault/keys")));
    QVERIFY2(keys.startsWith(QStringLiteral(R"(value {"keyring":null)")), qPrintable(keys));
    m_token.clear();
    QCOMPARE(outcomeOf(m_client->api(QStringLiteral("/vault/keys"))),
             QStringLiteral("state SESSION_EXPIRED"));
  }

  void installationIdentifierReachesTheService() {
    // Trusting a device needs a well-formed "X-KD-Installation"; the service refuses it otherwise.
    m_token = signIn();
    const QString outcome =
        outcomeOf(m_client->api(QStringLiteral("/auth/trust"), {.method = "POST", .body = Json::object()}));
    QVERIFY2(outcome.startsWith(QStringLiteral(R"(value {"token":)")), qPrintable(outcome));
  }

  void extraAuthorizationIsSentWithoutSessionToken() {
    const QString token = signIn();
    // Without any token, signing out is refused inside "/auth/" with the service's own message.
    QCOMPARE(
        outcomeOf(m_client->api(QStringLiteral("/auth/logout"), {.method = "POST", .body = Json::object()})),
        QStringLiteral("general Sua sessão expirou. Entre novamente na sua conta."));
    // The extra header carries the token: the service revokes it.
    const ApiCall logout{
        .method = "POST", .body = Json::object(), .extra = {{"Authorization", "Bearer " + token.toUtf8()}}};
    QCOMPARE(outcomeOf(m_client->api(QStringLiteral("/auth/logout"), logout)), QStringLiteral("value {}"));
    m_token = token;
    QCOMPARE(outcomeOf(m_client->api(QStringLiteral("/vault/keys"))),
             QStringLiteral("state SESSION_EXPIRED"));
  }

 private:
  QString signIn() {
    const QString outcome = outcomeOf(
        m_client->api(QStringLiteral("/auth/login"), {.method = "POST", .body = loginBody(kPassword)}));
    if (!outcome.startsWith(QStringLiteral("value "))) return {};
    return toQString(parseJson(toUtf8(outcome.mid(6))).value("token", ""));
  }

  TestServer m_server;
  QTemporaryDir m_files;
  std::unique_ptr<InstallationId> m_installationId;
  std::unique_ptr<ApiClient> m_client;
  QString m_token;
};

QTEST_GUILESS_MAIN(ApiServiceTest)
#include "tst_api_service.moc"
