// Deleting an account, the page of a password recovery link, and what survives a restart of the
// service.
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

#include "service_caller.h"

using namespace kd;
using namespace kd::test;

namespace {

// The password every account of these tests is created with.
const QString kPassword = QStringLiteral("senha-de-entrada-1");

// Rows of a table that belong to an account, read straight from the service's database.
int rowsOf(const TestServer& server, const QString& table, const QString& accountId) {
  // -1 when the database cannot be opened or the query fails, so it never looks like zero rows.
  int count = -1;
  {
    // Scoped so the handle is gone before removeDatabase below.
    server.addDatabaseConnection(QStringLiteral("inspect"));
    QSqlDatabase db = QSqlDatabase::database(QStringLiteral("inspect"), false);
    if (db.open()) {
      QSqlQuery query(db);
      // The table name is written into the SQL; only the account id is bound.
      query.prepare(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE account_id = ?").arg(table));
      query.addBindValue(accountId);
      if (query.exec() && query.next()) count = query.value(0).toInt();
    }
  }
  QSqlDatabase::removeDatabase(QStringLiteral("inspect"));
  return count;
}

// The sentence shown for an unknown, used or expired recovery link.
const QString kDeadLink = QStringLiteral("O link de recuperação expirou ou já foi usado. Peça um novo link.");

// The recovery page on the test's service, with `query` ("?token=…").
QUrl recoveryPage(const TestServer& server, const QString& query) {
  return QUrl(QStringLiteral("https://127.0.0.1:%1/app/nova-senha/%2").arg(server.port()).arg(query));
}

// Asks for a recovery link for the address and returns its token, taken from the e-mailed link.
QString recoveryToken(ServiceCaller& caller, const TestServer& server, const QString& email) {
  if (caller.post(QStringLiteral("/auth/recovery/start"), {{"email", toUtf8(email)}}).status != 200)
    return {};
  // Assumes the recovery mail is the last one the service sent.
  const Json mail = server.outbox().back();
  const QString link = toQString(mail.value("link", ""));
  // The mailed link names the public host; only its token is kept and reused against the local
  // service.
  const QString prefix = QStringLiteral("https://keldora.com.br/app/nova-senha/?token=");
  // Empty when the link does not have that exact form.
  return link.startsWith(prefix) ? link.mid(prefix.size()) : QString();
}

// What the form posts, written as a browser writes it (a space as "+").
QByteArray recoveryForm(const QString& token, const QString& password, const QString& confirmation) {
  const auto encoded = [](const QString& value) {
    // Spaces are kept out of the percent-encoding and then turned into '+', while a literal '+'
    // becomes %2B: "a b+" gives "a+b%2B".
    return QUrl::toPercentEncoding(value, QByteArrayLiteral(" ")).replace(' ', '+');
  };
  return "token=" + encoded(token) + "&password=" + encoded(password) +
         "&confirmation=" + encoded(confirmation);
}

ServiceReply postRecoveryForm(ServiceCaller& caller, const TestServer& server, const QByteArray& form) {
  // The form Content-Type replaces the caller's JSON default.
  return caller.callUrl("POST", recoveryPage(server, {}), form,
                        {{"Content-Type", "application/x-www-form-urlencoded"}});
}

// Empty when the reply is an HTML page that runs no script, is neither framed nor stored and sends
// no referrer; otherwise what is missing.
QString pageProblem(const ServiceReply& reply) {
  const auto header = [&](const QByteArray& name) {
    for (const auto& [key, value] : reply.headers)
      if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
    return QByteArray();
  };
  const QByteArray policy = header("Content-Security-Policy");
  // Compared exactly, so a differently spelled charset also fails.
  if (header("Content-Type") != "text/html; charset=utf-8") return QStringLiteral("Content-Type");
  if (header("Cache-Control") != "no-store") return QStringLiteral("Cache-Control");
  if (header("Referrer-Policy") != "no-referrer") return QStringLiteral("Referrer-Policy");
  if (header("X-Content-Type-Options") != "nosniff") return QStringLiteral("X-Content-Type-Options");
  if (header("X-Frame-Options") != "DENY") return QStringLiteral("X-Frame-Options");
  // The policy must block everything by default and any framing, and must not mention script at
  // all.
  if (!policy.contains("default-src 'none'") || !policy.contains("frame-ancestors 'none'") ||
      policy.contains("script"))
    return QStringLiteral("Content-Security-Policy");
  // The body itself must also be a pt-BR HTML document without any script tag.
  if (!reply.text.startsWith("<!DOCTYPE html>") || !reply.text.contains("<html lang=\"pt-BR\">") ||
      reply.text.contains("<script"))
    return QStringLiteral("the page itself");
  return {};
}

QByteArray hiddenToken(const QString& token) {
  // The exact hidden input the form must carry; the token must fit Latin-1.
  return "<input type=\"hidden\" name=\"token\" value=\"" + token.toLatin1() + "\">";
}

bool showsSentence(const ServiceReply& reply, const QString& sentence) {
  // The sentence is HTML-escaped first, so quotes in it are looked for as entities, as the page
  // writes them.
  return reply.text.contains(sentence.toHtmlEscaped().toUtf8());
}

}  // namespace

class ServerAccountTest : public QObject {
  Q_OBJECT

 private slots:
  // One service for all test functions, so each test uses its own addresses.
  void initTestCase() { QVERIFY2(m_server.start(), qPrintable(m_server.errorString())); }

  void deletionNeedsTheMailedCodeAndTheWord() {
    const QString email = QStringLiteral("excluir@example.com");
    const QString userId = m_server.addAccount(email, kPassword);
    QVERIFY(!userId.isEmpty());
    ServiceCaller caller(m_server);
    QCOMPARE(caller.signIn(email, kPassword).status, 200);
    const QString keyId = newUuid();
    // A version-2 keyring is enough to let the vault hold an item.
    QCOMPARE(caller.post(QStringLiteral("/vault/initialize"), testKeyring(2, keyId)).status, 200);
    Json item = {{"id", toUtf8(newUuid())},
                 {"key_id", toUtf8(keyId)},
                 {"envelope", testEnvelope()},
                 {"deleted", false}};
    QCOMPARE(caller.post(QStringLiteral("/vault/items"), item).status, 200);
    // Proves the item is stored so its removal can be checked at the end.
    QCOMPARE(rowsOf(m_server, QStringLiteral("items"), userId), 1);

    const ServiceReply started = caller.post(QStringLiteral("/me/deletion/start"), Json::object());
    QCOMPARE(started.status, 200);
    QCOMPARE(started.body["email"], toUtf8(email));
    // The code is read from what the service mailed.
    const QString code = m_server.latestCode(email, QStringLiteral("account-deletion"));
    QCOMPARE(code.size(), 6);
    Json confirm = {
        {"challenge_id", started.body["challenge_id"]}, {"code", toUtf8(code)}, {"confirmation", "excluir"}};
    const ServiceReply lowerCase = caller.post(QStringLiteral("/me/deletion/confirm"), confirm);
    // The confirmation word must match in case.
    QCOMPARE(lowerCase.status, 400);
    QCOMPARE(lowerCase.message(), QStringLiteral("Digite EXCLUIR para confirmar."));
    confirm["confirmation"] = "EXCLUIR";
    // A wrong code always different from the real one: 111111 if the real code is 000000,
    // otherwise 000000.
    confirm["code"] = code == QStringLiteral("000000") ? "111111" : "000000";
    QCOMPARE(caller.post(QStringLiteral("/me/deletion/confirm"), confirm).status, 403);
    // Refused confirmations leave the account and its session alone.
    QCOMPARE(caller.get(QStringLiteral("/vault/keys")).status, 200);  // still there

    // Someone else's session cannot use this challenge.
    ServiceCaller other(m_server);
    QVERIFY(!m_server.addAccount(QStringLiteral("outra@example.com"), kPassword).isEmpty());
    QCOMPARE(other.signIn(QStringLiteral("outra@example.com"), kPassword).status, 200);
    confirm["code"] = toUtf8(code);
    // Even the right code is refused from another account's session.
    QCOMPARE(other.post(QStringLiteral("/me/deletion/confirm"), confirm).status, 403);
    QCOMPARE(other.get(QStringLiteral("/vault/keys")).status, 200);

    // The earlier wrong code and the other session's try did not end the challenge.
    QCOMPARE(caller.post(QStringLiteral("/me/deletion/confirm"), confirm).status, 200);
    // Deletion ends the session and the sign-in, and removes the account's items and tokens.
    QCOMPARE(caller.get(QStringLiteral("/vault/keys")).status, 401);
    QCOMPARE(caller.signIn(email, kPassword).status, 401);
    QCOMPARE(rowsOf(m_server, QStringLiteral("items"), userId), 0);
    QCOMPARE(rowsOf(m_server, QStringLiteral("tokens"), userId), 0);
    QVERIFY(!m_server.addAccount(email, kPassword).isEmpty());  // the address is free again
  }

  void deletionRefusesUnknownKeysBeforeTheCode_data() {
    QTest::addColumn<QString>("key");
    QTest::newRow("unknown key") << QStringLiteral("motivo");
    // Key names are matched case-sensitively, so "Code" counts as unknown.
    QTest::newRow("known key in another case") << QStringLiteral("Code");
  }

  void deletionRefusesUnknownKeysBeforeTheCode() {
    QFETCH(QString, key);
    // A fresh address for each data row on the shared service.
    const QString email = newUuid() + QStringLiteral("@example.com");
    QVERIFY(!m_server.addAccount(email, kPassword).isEmpty());
    ServiceCaller caller(m_server);
    QCOMPARE(caller.signIn(email, kPassword).status, 200);
    const ServiceReply started = caller.post(QStringLiteral("/me/deletion/start"), Json::object());
    QCOMPARE(started.status, 200);
    const QString code = m_server.latestCode(email, QStringLiteral("account-deletion"));
    // The right code rides under the extra key while the "code" field is wrong.
    Json confirm = {{"challenge_id", started.body["challenge_id"]},
                    {"code", code == QStringLiteral("000000") ? "111111" : "000000"},
                    {"confirmation", "EXCLUIR"},
                    {toUtf8(key), toUtf8(code)}};
    // Each wrong code would count; five of them would end the challenge.
    for (int attempt = 0; attempt < 5; ++attempt) {
      const ServiceReply refused = caller.post(QStringLiteral("/me/deletion/confirm"), confirm);
      QCOMPARE(refused.status, 400);
      QCOMPARE(refused.message(), QStringLiteral("O pedido contém campos que não são aceitos."));
    }
    confirm["code"] = toUtf8(code);
    // Even with the right code, the extra key still makes the request invalid.
    QCOMPARE(caller.post(QStringLiteral("/me/deletion/confirm"), confirm).status, 400);
    QCOMPARE(caller.get(QStringLiteral("/vault/keys")).status, 200);

    confirm.erase(toUtf8(key));
    // After five refusals the challenge still works, so none of them counted as a wrong code.
    QCOMPARE(caller.post(QStringLiteral("/me/deletion/confirm"), confirm).status, 200);
    QCOMPARE(caller.get(QStringLiteral("/vault/keys")).status, 401);
  }

  void recoveryPageSetsANewPasswordByHand() {
    const QString email = QStringLiteral("pagina@example.com");
    QVERIFY(!m_server.addAccount(email, kPassword).isEmpty());
    ServiceCaller caller(m_server);
    QCOMPARE(caller.signIn(email, kPassword).status, 200);
    // The caller is signed in so the end of its session can be seen after the new password is
    // saved.
    const QString token = recoveryToken(caller, m_server, email);
    QVERIFY(!token.isEmpty());

    const ServiceReply form =
        caller.callUrl("GET", recoveryPage(m_server, QStringLiteral("?token=") + token), {});
    QCOMPARE(form.status, 200);
    QVERIFY2(pageProblem(form).isEmpty(), qPrintable(pageProblem(form)));
    QVERIFY(form.text.contains("<title>Nova senha de entrada</title>"));
    QVERIFY(form.text.contains("<form method=\"post\" action=\"/app/nova-senha/\""));
    QVERIFY(form.text.contains(hiddenToken(token)));
    // Both the password and its confirmation use those attributes.
    QCOMPARE(form.text.count("autocomplete=\"new-password\" minlength=\"8\" maxlength=\"1024\""), 2);
    QVERIFY(form.text.contains("Salvar nova senha"));
    QVERIFY(showsSentence(
        form, QStringLiteral("O conteúdo do cofre não muda: ele continua protegido pela senha do cofre.")));

    // A space, non-ASCII letters and a '+' test the form's encoding end to end.
    const QString newPassword = QStringLiteral("nova senha de entrada ção+1");
    const ServiceReply mismatch = postRecoveryForm(
        caller, m_server, recoveryForm(token, newPassword, newPassword + QStringLiteral("!")));
    QCOMPARE(mismatch.status, 400);
    QVERIFY2(pageProblem(mismatch).isEmpty(), qPrintable(pageProblem(mismatch)));
    QVERIFY(showsSentence(mismatch, QStringLiteral("As senhas não coincidem.")));
    // The form comes back with the token so the user can try again, but without the typed
    // password.
    QVERIFY(mismatch.text.contains(hiddenToken(token)));
    QVERIFY(!mismatch.text.contains("ção+1"));
    QCOMPARE(caller.get(QStringLiteral("/vault/keys")).status, 200);  // nothing changed

    const ServiceReply saved =
        postRecoveryForm(caller, m_server, recoveryForm(token, newPassword, newPassword));
    QCOMPARE(saved.status, 200);
    QVERIFY2(pageProblem(saved).isEmpty(), qPrintable(pageProblem(saved)));
    QVERIFY(showsSentence(
        saved, QStringLiteral("Senha de entrada alterada. Volte ao aplicativo e entre com a nova senha.")));
    // Saving ends every session, this caller's included.
    QCOMPARE(caller.get(QStringLiteral("/vault/keys")).status, 401);  // every session ended
    QCOMPARE(caller.signIn(email, kPassword).status, 401);
    QCOMPARE(caller.signIn(email, newPassword).status, 200);

    // The token works once; a second post finds it dead.
    const ServiceReply again = postRecoveryForm(caller, m_server, recoveryForm(token, kPassword, kPassword));
    QCOMPARE(again.status, 400);
    QVERIFY(showsSentence(again, kDeadLink));
    const ServiceReply reopened =
        caller.callUrl("GET", recoveryPage(m_server, QStringLiteral("?token=") + token), {});
    QCOMPARE(reopened.status, 400);
    QVERIFY2(pageProblem(reopened).isEmpty(), qPrintable(pageProblem(reopened)));
    QVERIFY(showsSentence(reopened, kDeadLink));
    // A dead link shows no form.
    QVERIFY(!reopened.text.contains("<form"));
    QCOMPARE(caller.signIn(email, newPassword).status, 200);

    const QString log = m_server.log();
    // The log records method, path and status of the page requests but never the token.
    QVERIFY(log.contains(QStringLiteral("GET /app/nova-senha/ 200 ")));
    QVERIFY(log.contains(QStringLiteral("POST /app/nova-senha/ 400 ")));
    QVERIFY(!log.contains(token));
  }

  // Each request leaves the link live; `form` and `query` may name it as TOKEN.
  void recoveryPageRefusals_data() {
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QByteArray>("form");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("sentence");
    // The "marcador" values let the test check that nothing sent is echoed in the page.
    const QByteArray pair = "&password=marcador-1234&confirmation=marcador-1234";
    const QString missing = QStringLiteral("O campo \"confirmation\" está ausente ou é inválido.");
    const QString unreadable = QStringLiteral("O formulário enviado não pôde ser lido.");
    // No query at all.
    QTest::newRow("GET without token") << QByteArray("GET") << QString() << QByteArray() << 400 << kDeadLink;
    QTest::newRow("GET unknown token")
        << QByteArray("GET") << QStringLiteral("?token=marcador") << QByteArray() << 400 << kDeadLink;
    QTest::newRow("unknown token") << QByteArray("POST") << QString() << "token=marcador" + pair << 400
                                   << kDeadLink;
    QTest::newRow("unknown token, passwords differ")
        << QByteArray("POST") << QString()
        << QByteArray("token=marcador&password=marcador-1234&confirmation=marcador-5678") << 400 << kDeadLink;
    QTest::newRow("password too short")
        << QByteArray("POST") << QString() << QByteArray("token=TOKEN&password=curta&confirmation=curta")
        << 400 << QStringLiteral("Use de 8 a 1024 caracteres na senha de entrada.");
    // The extra field carries markup around the marker, so even an escaped echo would be caught.
    QTest::newRow("extra field") << QByteArray("POST") << QString()
                                 << "token=TOKEN" + pair + "&email=%3Cb%3Emarcador%3C%2Fb%3E" << 400
                                 << QStringLiteral("O pedido contém campos que não são aceitos.");
    QTest::newRow("missing field") << QByteArray("POST") << QString()
                                   << QByteArray("token=TOKEN&password=marcador-1234") << 400 << missing;
    // The token field appears twice.
    QTest::newRow("repeated field") << QByteArray("POST") << QString() << "token=TOKEN&token=TOKEN" + pair
                                    << 400 << unreadable;
    // %FF decodes to a byte that is not valid UTF-8.
    QTest::newRow("not UTF-8") << QByteArray("POST") << QString()
                               << QByteArray("token=TOKEN&password=%FFmarcador-1&confirmation=%FFmarcador-1")
                               << 400 << unreadable;
    // 3 * 1024 * 1024 = 3145728 bytes of 'a' appended to the confirmation push the body past the
    // limit, answered with 413.
    QTest::newRow("over the size limit")
        << QByteArray("POST") << QString() << "token=TOKEN" + pair + QByteArray(3 * 1024 * 1024, 'a') << 413
        << QStringLiteral("O pedido é grande demais.");
  }

  void recoveryPageRefusals() {
    QFETCH(QByteArray, method);
    QFETCH(QString, query);
    QFETCH(QByteArray, form);
    QFETCH(int, status);
    QFETCH(QString, sentence);
    const QString email = newUuid() + QStringLiteral("@example.com");
    QVERIFY(!m_server.addAccount(email, kPassword).isEmpty());
    ServiceCaller caller(m_server);
    const QString token = recoveryToken(caller, m_server, email);
    QVERIFY(!token.isEmpty());
    // The real token replaces TOKEN in both the query and the form.
    query.replace(QStringLiteral("TOKEN"), token);
    form.replace("TOKEN", token.toLatin1());

    const ServiceReply refused = caller.callUrl(method, recoveryPage(m_server, query), form,
                                                {{"Content-Type", "application/x-www-form-urlencoded"}});
    QCOMPARE(refused.status, status);
    QVERIFY2(pageProblem(refused).isEmpty(), qPrintable(pageProblem(refused)));
    // On failure the whole page is printed.
    QVERIFY2(showsSentence(refused, sentence), refused.text.constData());
    QVERIFY(!refused.text.contains("<form"));
    QVERIFY(!refused.text.contains("marcador"));  // nothing sent is repeated back

    const ServiceReply stillLive =
        caller.callUrl("GET", recoveryPage(m_server, QStringLiteral("?token=") + token), {});
    // After the refusal the link still opens the form and the old password still signs in.
    QCOMPARE(stillLive.status, 200);
    QCOMPARE(caller.signIn(email, kPassword).status, 200);
  }

  void recoveryPageRefusesAnExpiredLink() {
    const QString email = QStringLiteral("expirou@example.com");
    QVERIFY(!m_server.addAccount(email, kPassword).isEmpty());
    ServiceCaller caller(m_server);
    const QString token = recoveryToken(caller, m_server, email);
    QVERIFY(!token.isEmpty());
    // Moves the service's clock ahead by 31 * 60 = 1860, enough that the link has expired when it
    // is used.
    m_server.advanceClock(31 * 60);

    const ServiceReply form =
        caller.callUrl("GET", recoveryPage(m_server, QStringLiteral("?token=") + token), {});
    QCOMPARE(form.status, 400);
    QVERIFY(showsSentence(form, kDeadLink));
    const QString newPassword = QStringLiteral("nova-senha-de-entrada");
    const ServiceReply saved =
        postRecoveryForm(caller, m_server, recoveryForm(token, newPassword, newPassword));
    QCOMPARE(saved.status, 400);
    QVERIFY(showsSentence(saved, kDeadLink));
    // The expired link changed nothing: the new password is refused and the old one still works.
    QCOMPARE(caller.signIn(email, newPassword).status, 401);
    QCOMPARE(caller.signIn(email, kPassword).status, 200);
  }

  void storedStateSurvivesARestartOnTheSamePort() {
    const QString email = QStringLiteral("reinicio@example.com");
    QVERIFY(!m_server.addAccount(email, kPassword).isEmpty());
    ServiceCaller caller(m_server);
    QCOMPARE(caller.signIn(email, kPassword).status, 200);
    const Json keyring = testKeyring(1, newUuid());
    QCOMPARE(caller.post(QStringLiteral("/vault/initialize"), keyring).status, 200);
    // Kept to show the service comes back on the same port, so the caller's base URL still reaches
    // it.
    const quint16 port = m_server.port();

    m_server.stop();
    QVERIFY(!m_server.isRunning());
    // While stopped, no HTTP reply comes, so the status stays 0.
    QCOMPARE(caller.get(QStringLiteral("/vault/keys")).status, 0);  // nobody answers
    QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
    QCOMPARE(m_server.port(), port);
    // The caller's old token still works after the restart, and the keyring reads back exactly as
    // posted.
    const ServiceReply keys = caller.get(QStringLiteral("/vault/keys"));
    QCOMPARE(keys.status, 200);
    QCOMPARE(keys.body["keyring"], keyring);
  }

 private:
  // Started once in initTestCase and shared by every test function.
  TestServer m_server;
};

// A console application object without GUI, whose event loop ServiceCaller's waits use.
QTEST_GUILESS_MAIN(ServerAccountTest)
#include "tst_server_account.moc"
