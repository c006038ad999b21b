// Signing in, second factors, the slow-down of repeated failures, bearer tokens and their life,
// and what every endpoint does with a request it cannot read.
#include <QtTest>

#include "service_caller.h"
#include "vault/otp.h"

using namespace kd;
using namespace kd::test;

namespace {

// The password of every account that newAccount makes.
const QString kPassword = QStringLiteral("senha-de-entrada-1");
// The authenticator secret given to the account in authenticatorCodeIsTheSecondFactor;
// codeAtServiceTime computes codes from it.
const QString kTotpSecret = QStringLiteral("JBMRJ6EKCWZR0FQOGWITP2VPTILP1DCI");

// Sends every key, even an empty otp, so that only the values decide the answer.
Json loginBody(const QString& email, const QString& password, const QString& otp = {}) {
  return {{"email", toUtf8(email)},
          {"password", toUtf8(password)},
          {"otp", toUtf8(otp)},
          {"device_name", "Keldora em linux"}};
}

}  // namespace

// Checks sign-in by password, authenticator and e-mail code, the slow-down after failures, the
// lifetime of tokens, and the replies to requests that cannot be read. One server is shared by
// every test, so clock advances add up.
class ServerSignInTest : public QObject {
  Q_OBJECT

 private slots:
  // Started once for all tests. Accounts and clock shifts persist, which is why every test makes
  // its own account.
  void initTestCase() { QVERIFY2(m_server.start(), qPrintable(m_server.errorString())); }

  // A fresh caller for every test, so no test inherits another's token.
  void init() { m_caller = std::make_unique<ServiceCaller>(m_server); }

  void passwordSignInGivesATokenForTheAccount() {
    const QString email = newAccount();
    // Leading spaces and upper case in the e-mail still match the account.
    const ServiceReply reply = m_caller->signIn(QStringLiteral("  ") + email.toUpper(), kPassword);
    QCOMPARE(reply.status, 200);
    QCOMPARE(toQString(reply.body["user"]["id"].get<std::string>()), m_userId);
    const ServiceReply keys = m_caller->get(QStringLiteral("/vault/keys"));
    QCOMPARE(keys.status, 200);
    // A new account has no keyring yet and a credential revision of zero.
    QVERIFY(keys.body["keyring"].is_null());
    QCOMPARE(keys.body["credential_revision"], 0);
  }

  void wrongPasswordAndUnknownAccountAreRefusedAlike() {
    const QString email = newAccount();
    const ServiceReply wrong =
        m_caller->post(QStringLiteral("/auth/login"), loginBody(email, QStringLiteral("errada-1234")));
    const ServiceReply unknown = m_caller->post(QStringLiteral("/auth/login"),
                                                loginBody(QStringLiteral("ninguem@example.com"), kPassword));
    // A wrong password and an unknown e-mail get the same status and the same sentence, so the
    // reply does not tell whether the account exists.
    QCOMPARE(wrong.status, 401);
    QCOMPARE(unknown.status, 401);
    QCOMPARE(wrong.message(), QStringLiteral("E-mail ou senha de entrada incorretos."));
    QCOMPARE(unknown.message(), wrong.message());
    // An empty password is checked like any other, for a known e-mail and an unknown one.
    for (const QString& address : {email, QStringLiteral("ninguem@example.com")})
      QCOMPARE(m_caller->post(QStringLiteral("/auth/login"), loginBody(address, QString())).status, 401);
  }

  void repeatedFailuresSlowSignInDown() {
    const QString email = newAccount();
    // Five failures are enough to trigger the slow-down.
    for (int i = 0; i < 5; ++i)
      QCOMPARE(m_caller->post(QStringLiteral("/auth/login"), loginBody(email, QStringLiteral("errada-1234")))
                   .status,
               401);
    // Even the right password is refused with 429 while the slow-down lasts.
    const ServiceReply blocked = m_caller->post(QStringLiteral("/auth/login"), loginBody(email, kPassword));
    QCOMPARE(blocked.status, 429);
    QVERIFY(blocked.message().startsWith(QStringLiteral("Muitas tentativas")));
    // Thirty seconds from the fifth failure; a slow machine may have spent a second since.
    const int retryAfter = blocked.header("Retry-After").toInt();
    QVERIFY2(retryAfter >= 28 && retryAfter <= 30, blocked.header("Retry-After").constData());
    // Moves the service clock past the 30-second wait without real sleeping.
    m_server.advanceClock(31);
    QCOMPARE(m_caller->signIn(email, kPassword).status, 200);
    // A success forgets the failures: the next wrong password is not slowed down yet.
    QCOMPARE(
        m_caller->post(QStringLiteral("/auth/login"), loginBody(email, QStringLiteral("errada-1234"))).status,
        401);
    QCOMPARE(m_caller->signIn(email, kPassword).status, 200);
  }

  void authenticatorCodeIsTheSecondFactor() {
    const QString email = newAccount(kTotpSecret);
    const ServiceReply missing = m_caller->post(QStringLiteral("/auth/login"), loginBody(email, kPassword));
    QCOMPARE(missing.status, 401);
    QCOMPARE(missing.message(), QStringLiteral("Informe o código do autenticador."));
    // The code for the current 30-second step on the shifted service clock; codeAtServiceTime adds
    // the offset so that it matches the server.
    const QString code = codeAtServiceTime(0);
    // Picks a six-digit code that is sure to differ from the valid one.
    const QString wrongCode =
        code == QStringLiteral("000000") ? QStringLiteral("111111") : QStringLiteral("000000");
    const ServiceReply wrong =
        m_caller->post(QStringLiteral("/auth/login"), loginBody(email, kPassword, wrongCode));
    QCOMPARE(wrong.status, 401);
    QCOMPARE(wrong.message(), QStringLiteral("Código do autenticador incorreto."));
    QCOMPARE(m_caller->signIn(email, kPassword, code).status, 200);
    // Each code is good once.
    QCOMPARE(m_caller->post(QStringLiteral("/auth/login"), loginBody(email, kPassword, code)).status, 401);
  }

  void emailCodeSignIn() {
    const QString email = newAccount();
    const Json credentials = {{"email", toUtf8(email)}, {"password", toUtf8(kPassword)}};
    // Without a destination_id, start only lists where a code may be sent; a new account has one
    // address.
    const ServiceReply choices = m_caller->post(QStringLiteral("/auth/email/start"), credentials);
    QCOMPARE(choices.status, 200);
    QCOMPARE(choices.body["destinations"].size(), 1u);
    Json chosen = credentials;
    chosen["destination_id"] = choices.body["destinations"][0]["id"];
    // With a destination chosen, start sends the code and answers with a challenge that verify
    // takes back, with the code and a device name added.
    const ServiceReply challenge = m_caller->post(QStringLiteral("/auth/email/start"), chosen);
    QCOMPARE(challenge.status, 200);
    QVERIFY(challenge.body["destination"].is_string());
    // The test server exposes the code it would have mailed.
    const QString code = m_server.latestCode(email, QStringLiteral("sign-in"));
    QCOMPARE(code.size(), 6);

    Json verify = challenge.body;
    // Again, a code sure to differ from the real one.
    verify["code"] = code == QStringLiteral("000000") ? "111111" : "000000";
    verify["device_name"] = "Keldora em linux";
    const ServiceReply wrong = m_caller->post(QStringLiteral("/auth/email/verify"), verify);
    QCOMPARE(wrong.status, 401);
    QVERIFY(wrong.message().startsWith(QStringLiteral("Código incorreto")));
    verify["code"] = toUtf8(code);
    const ServiceReply signedIn = m_caller->post(QStringLiteral("/auth/email/verify"), verify);
    QCOMPARE(signedIn.status, 200);
    QCOMPARE(toQString(signedIn.body["user"]["id"].get<std::string>()), m_userId);
    QCOMPARE(m_caller->post(QStringLiteral("/auth/email/verify"), verify).status, 401);  // used up
  }

  void emailCodesExpireAndAllowFewAttempts() {
    const QString email = newAccount();
    // Starts with the destination id "primary" directly, without listing the destinations first.
    Json start = {{"email", toUtf8(email)}, {"password", toUtf8(kPassword)}, {"destination_id", "primary"}};
    Json verify = m_caller->post(QStringLiteral("/auth/email/start"), start).body;
    verify["device_name"] = "x";
    verify["code"] = toUtf8(m_server.latestCode(email, QStringLiteral("sign-in")));
    // Eleven minutes later the correct code is refused as expired.
    m_server.advanceClock(11 * 60);
    QCOMPARE(m_caller->post(QStringLiteral("/auth/email/verify"), verify).status, 401);

    // A fresh challenge and code for the attempt limit.
    verify = m_caller->post(QStringLiteral("/auth/email/start"), start).body;
    verify["device_name"] = "x";
    const QString code = m_server.latestCode(email, QStringLiteral("sign-in"));
    verify["code"] = code == QStringLiteral("000000") ? "111111" : "000000";
    // After five wrong codes, even the correct code is refused: the challenge is used up.
    for (int i = 0; i < 5; ++i)
      QCOMPARE(m_caller->post(QStringLiteral("/auth/email/verify"), verify).status, 401);
    verify["code"] = toUtf8(code);
    QCOMPARE(m_caller->post(QStringLiteral("/auth/email/verify"), verify).status, 401);
  }

  void bearerRefusals_data() {
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("entry");
    const QStringList entries = {QStringLiteral("GET /vault/keys"),
                                 QStringLiteral("GET /sync/changes?cursor=0"),
                                 QStringLiteral("PUT /vault/items/5d2b1c47-1a0e-4a47-9a43-0a7c1b3b2f10"),
                                 QStringLiteral("POST /pairings"),
                                 QStringLiteral("POST /auth/trust"),
                                 QStringLiteral("GET /auth/approvals"),
                                 QStringLiteral("POST /me/deletion/start")};
    // Each entry becomes two rows, one with no token and one with a token the server never issued,
    // so 14 rows in all.
    for (const QString& entry : entries) {
      QTest::addRow("none %s", qPrintable(entry)) << QString() << entry;
      QTest::addRow("unknown %s", qPrintable(entry)) << QStringLiteral("not-a-token") << entry;
    }
  }

  // Inside and outside "/auth/" alike: 401 and a sentence, whatever the body.
  void bearerRefusals() {
    QFETCH(QString, token);
    QFETCH(QString, entry);
    m_caller->setToken(token);
    // The entry is split at its first space into method and path. Every call, GET included,
    // carries an empty object as body, so the refusal cannot come from the body.
    const ServiceReply reply = m_caller->call(entry.section(QLatin1Char(' '), 0, 0).toLatin1(),
                                              entry.section(QLatin1Char(' '), 1), Json::object());
    QCOMPARE(reply.status, 401);
    QVERIFY(!reply.message().isEmpty());
  }

  void signInTokensExpireSoonDeviceTokensLiveLongAndRenew() {
    const QString email = newAccount();
    QCOMPARE(m_caller->signIn(email, kPassword).status, 200);
    const QString signInToken = m_caller->token();
    // Trusting the installation with the sign-in token issues a distinct device token.
    const ServiceReply trusted = m_caller->post(QStringLiteral("/auth/trust"), Json::object());
    QCOMPARE(trusted.status, 200);
    const QString deviceToken = toQString(trusted.body["token"].get<std::string>());
    QVERIFY(deviceToken != signInToken);

    // Only a device token may be renewed.
    QCOMPARE(m_caller->post(QStringLiteral("/auth/renew"), Json::object()).status, 403);  // a sign-in token
    // 61 minutes on, the sign-in token has lapsed.
    m_server.advanceClock(61 * 60);
    QCOMPARE(m_caller->get(QStringLiteral("/vault/keys")).status, 401);

    m_caller->setToken(deviceToken);
    QCOMPARE(m_caller->get(QStringLiteral("/vault/keys")).status, 200);
    // The device token is still alive at 89 days past the previous step and can be renewed.
    m_server.advanceClock(89 * 24 * 3600);
    QCOMPARE(m_caller->post(QStringLiteral("/auth/renew"), Json::object()).status, 200);
    // Two more days, 91 days after the token was issued, and it still works because of the
    // renewal.
    m_server.advanceClock(2 * 24 * 3600);
    QCOMPARE(m_caller->get(QStringLiteral("/vault/keys")).status, 200);  // renewed: still alive
    // 91 days with no renewal and it has lapsed.
    m_server.advanceClock(91 * 24 * 3600);
    QCOMPARE(m_caller->get(QStringLiteral("/vault/keys")).status, 401);
  }

  void trustReplacesEarlierDeviceTokensButKeepsTheAskingOne() {
    const QString email = newAccount();
    QCOMPARE(m_caller->signIn(email, kPassword).status, 200);
    const QString first = trust();
    QVERIFY(tokenWorks(first));
    // A trust asked with the sign-in token ends every earlier device token.
    const QString second = trust();  // asked with the sign-in token: the first is replaced
    QVERIFY(!tokenWorks(first));
    QVERIFY(tokenWorks(second));
    m_caller->setToken(second);
    // A trust asked with a device token keeps that token and ends the others, as the fourth trust
    // shows by ending the second.
    const QString third = trust();  // asked with the second: it stays valid
    QVERIFY(tokenWorks(second));
    QVERIFY(tokenWorks(third));
    m_caller->setToken(third);
    const QString fourth = trust();
    QVERIFY(!tokenWorks(second));
    QVERIFY(tokenWorks(third));
    QVERIFY(tokenWorks(fourth));

    // An installation header that cannot be read is refused with 400.
    const ServiceReply noInstallation =
        m_caller->post(QStringLiteral("/auth/trust"), Json::object(), {{"X-KD-Installation", "NOT-AN-ID"}});
    QCOMPARE(noInstallation.status, 400);
  }

  void logoutEndsTheInstallationsTokensOnly() {
    const QString email = newAccount();
    // A second caller signed in to the same account, used to check that this session survives the
    // logout.
    ServiceCaller otherDevice(m_server);
    QCOMPARE(otherDevice.signIn(email, kPassword).status, 200);
    QCOMPARE(m_caller->signIn(email, kPassword).status, 200);
    const QString signInToken = m_caller->token();
    const QString deviceToken = trust();
    QVERIFY(tokenWorks(deviceToken));
    m_caller->setToken(deviceToken);
    // Logging out with the device token ends both of this caller's tokens, the device token and
    // the sign-in token it came from.
    QCOMPARE(m_caller->post(QStringLiteral("/auth/logout"), Json::object()).status, 200);
    QVERIFY(!tokenWorks(deviceToken));
    QVERIFY(!tokenWorks(signInToken));
    QCOMPARE(otherDevice.get(QStringLiteral("/vault/keys")).status, 200);
  }

  void recoveryLinkSetsANewPasswordAndEndsSessions() {
    const QString email = newAccount();
    QCOMPARE(m_caller->signIn(email, kPassword).status, 200);
    // A recovery request for an unknown e-mail gets the same 200 and empty body as a known one.
    const ServiceReply unknown =
        m_caller->post(QStringLiteral("/auth/recovery/start"), {{"email", "ninguem@example.com"}});
    QCOMPARE(unknown.status, 200);
    QCOMPARE(unknown.body, Json::object());
    const ServiceReply known =
        m_caller->post(QStringLiteral("/auth/recovery/start"), {{"email", toUtf8(email)}});
    QCOMPARE(known.status, 200);
    QCOMPARE(known.body, Json::object());
    // The latest mail in the test server's outbox is the one the known request sent.
    const Json mail = m_server.outbox().back();
    QCOMPARE(mail["to"], toUtf8(email));
    QCOMPARE(mail["purpose"], "account-recovery");
    const QString link = toQString(mail["link"].get<std::string>());
    // The token is whatever follows "?token=" in the link.
    const QString token = link.section(QStringLiteral("?token="), 1);
    QVERIFY(!token.isEmpty());

    const QString newPassword = QStringLiteral("outra-senha-de-entrada");
    QCOMPARE(m_caller
                 ->post(QStringLiteral("/auth/recovery/complete"),
                        {{"token", toUtf8(token)}, {"password", toUtf8(newPassword)}})
                 .status,
             200);
    // Completing recovery ends the sessions that already exist: the sign-in token from above is
    // refused.
    QCOMPARE(m_caller->get(QStringLiteral("/vault/keys")).status, 401);
    QCOMPARE(m_caller->signIn(email, kPassword).status, 401);
    QCOMPARE(m_caller->signIn(email, newPassword).status, 200);
    // A recovery token works only once; a second use gets 400.
    QCOMPARE(m_caller
                 ->post(QStringLiteral("/auth/recovery/complete"),
                        {{"token", toUtf8(token)}, {"password", toUtf8(newPassword)}})
                 .status,
             400);
  }

  void unreadableRequests_data() {
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::newRow("not JSON") << QByteArray("POST") << QStringLiteral("/auth/login") << QByteArray("{email")
                              << 400;
    QTest::newRow("empty body") << QByteArray("POST") << QStringLiteral("/auth/login") << QByteArray() << 400;
    QTest::newRow("an array") << QByteArray("POST") << QStringLiteral("/auth/login") << QByteArray("[]")
                              << 400;
    // The body is well formed but lacks "password".
    QTest::newRow("missing key") << QByteArray("POST") << QStringLiteral("/auth/login")
                                 << QByteArray(R"({"email":"a@b.c","otp":"","device_name":"x"})") << 400;
    QTest::newRow("wrong type") << QByteArray("POST") << QStringLiteral("/auth/login")
                                << QByteArray(R"({"email":"a@b.c","password":5,"otp":"","device_name":"x"})")
                                << 400;
    // Three MiB of spaces is refused as too large (413), not as a body that cannot be read.
    QTest::newRow("too large") << QByteArray("POST") << QStringLiteral("/auth/login")
                               << QByteArray(3 * 1024 * 1024, ' ') << 413;
    QTest::newRow("unknown path") << QByteArray("GET") << QStringLiteral("/nothing/here") << QByteArray()
                                  << 404;
    // A known path with a method it does not take gets 404, like an unknown path.
    QTest::newRow("wrong method") << QByteArray("DELETE") << QStringLiteral("/vault/keys") << QByteArray()
                                  << 404;
  }

  void unreadableRequests() {
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    // callRaw sends the bytes unchanged, so a malformed body reaches the server as it is.
    const ServiceReply reply = m_caller->callRaw(method, path, body);
    QCOMPARE(reply.status, status);
    QVERIFY2(!reply.message().isEmpty(), "every error carries a sentence");
  }

 private:
  // A new account (with an authenticator when a secret is given); returns its e-mail.
  QString newAccount(const QString& totpSecret = {}) {
    // The counter makes every e-mail new on the shared server.
    const QString email = QStringLiteral("pessoa%1@example.com").arg(++m_accounts);
    // m_userId always names the latest account, which the tests compare with the user id in
    // sign-in replies.
    m_userId = m_server.addAccount(email, kPassword, totpSecret);
    // qFatal stops the whole run, because no test can go on without its account.
    if (m_userId.isEmpty()) qFatal("add-account: %s", qPrintable(m_server.errorString()));
    return email;
  }

  QString trust() {
    const ServiceReply reply = m_caller->post(QStringLiteral("/auth/trust"), Json::object());
    // Gives an empty string when the trust call fails; tokenWorks then reports false.
    return reply.status == 200 ? toQString(reply.body["token"].get<std::string>()) : QString();
  }

  bool tokenWorks(const QString& token) {
    // Probes with a separate caller, so m_caller's token stays untouched.
    ServiceCaller probe(m_server);
    probe.setToken(token);
    return probe.get(QStringLiteral("/vault/keys")).status == 200;
  }

  // stepOffset counts 30-second steps, so 1 gives the next step's code; the test server's clock
  // offset is added to real time to match the shifted service clock.
  QString codeAtServiceTime(qint64 stepOffset) const {
    const OtpConfig config = otpConfig(kTotpSecret);
    return otpCodeAt(config, QDateTime::currentSecsSinceEpoch() + m_server.clockOffset() + stepOffset * 30)
        .code;
  }

  TestServer m_server;
  std::unique_ptr<ServiceCaller> m_caller;
  QString m_userId;
  int m_accounts = 0;
};

QTEST_GUILESS_MAIN(ServerSignInTest)
#include "tst_server_sign_in.moc"
