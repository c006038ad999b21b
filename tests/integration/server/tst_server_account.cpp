// Deleting an account, and what survives a restart of the service.
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QtTest>

#include "service_caller.h"

using namespace kd;
using namespace kd::test;

namespace {

const QString kPassword = QStringLiteral("senha-de-entrada-1");

// Rows of a table that belong to an account, read straight from the service's database file.
int rowsOf(const TestServer& server, const QString& table, const QString& accountId) {
  int count = -1;
  {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("inspect"));
    db.setDatabaseName(QDir(server.dataDir()).filePath(QStringLiteral("keldora.sqlite3")));
    if (db.open()) {
      QSqlQuery query(db);
      query.prepare(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE account_id = ?").arg(table));
      query.addBindValue(accountId);
      if (query.exec() && query.next()) count = query.value(0).toInt();
    }
  }
  QSqlDatabase::removeDatabase(QStringLiteral("inspect"));
  return count;
}

}  // namespace

class ServerAccountTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QVERIFY2(m_server.start(), qPrintable(m_server.errorString())); }

  void deletionNeedsTheMailedCodeAndTheWord() {
    const QString email = QStringLiteral("excluir@example.com");
    const QString userId = m_server.addAccount(email, kPassword);
    QVERIFY(!userId.isEmpty());
    ServiceCaller caller(m_server);
    QCOMPARE(caller.signIn(email, kPassword).status, 200);
    const QString keyId = newUuid();
    QCOMPARE(caller.post(QStringLiteral("/vault/initialize"), testKeyring(2, keyId)).status, 200);
    Json item = {{"id", toUtf8(newUuid())},
                 {"key_id", toUtf8(keyId)},
                 {"envelope", testEnvelope()},
                 {"deleted", false}};
    QCOMPARE(caller.post(QStringLiteral("/vault/items"), item).status, 200);
    QCOMPARE(rowsOf(m_server, QStringLiteral("items"), userId), 1);

    const ServiceReply started = caller.post(QStringLiteral("/me/deletion/start"), Json::object());
    QCOMPARE(started.status, 200);
    QCOMPARE(started.body["email"], toUtf8(email));
    const QString code = m_server.latestCode(email, QStringLiteral("account-deletion"));
    QCOMPARE(code.size(), 6);
    Json confirm = {
        {"challenge_id", started.body["challenge_id"]}, {"code", toUtf8(code)}, {"confirmation", "excluir"}};
    const ServiceReply lowerCase = caller.post(QStringLiteral("/me/deletion/confirm"), confirm);
    QCOMPARE(lowerCase.status, 400);
    QCOMPARE(lowerCase.message(), QStringLiteral("Digite EXCLUIR para confirmar."));
    confirm["confirmation"] = "EXCLUIR";
    confirm["code"] = code == QStringLiteral("000000") ? "111111" : "000000";
    QCOMPARE(caller.post(QStringLiteral("/me/deletion/confirm"), confirm).status, 403);
    QCOMPARE(caller.get(QStringLiteral("/vault/keys")).status, 200);  // still there

    // Someone else's session cannot use this challenge.
    ServiceCaller other(m_server);
    QVERIFY(!m_server.addAccount(QStringLiteral("outra@example.com"), kPassword).isEmpty());
    QCOMPARE(other.signIn(QStringLiteral("outra@example.com"), kPassword).status, 200);
    confirm["code"] = toUtf8(code);
    QCOMPARE(other.post(QStringLiteral("/me/deletion/confirm"), confirm).status, 403);
    QCOMPARE(other.get(QStringLiteral("/vault/keys")).status, 200);

    QCOMPARE(caller.post(QStringLiteral("/me/deletion/confirm"), confirm).status, 200);
    QCOMPARE(caller.get(QStringLiteral("/vault/keys")).status, 401);
    QCOMPARE(caller.signIn(email, kPassword).status, 401);
    QCOMPARE(rowsOf(m_server, QStringLiteral("items"), userId), 0);
    QCOMPARE(rowsOf(m_server, QStringLiteral("tokens"), userId), 0);
    QVERIFY(!m_server.addAccount(email, kPassword).isEmpty());  // the address is free again
  }

  void storedStateSurvivesARestartOnTheSamePort() {
    const QString email = QStringLiteral("reinicio@example.com");
    QVERIFY(!m_server.addAccount(email, kPassword).isEmpty());
    ServiceCaller caller(m_server);
    QCOMPARE(caller.signIn(email, kPassword).status, 200);
    const Json keyring = testKeyring(1, newUuid());
    QCOMPARE(caller.post(QStringLiteral("/vault/initialize"), keyring).status, 200);
    const quint16 port = m_server.port();

    m_server.stop();
    QVERIFY(!m_server.isRunning());
    QCOMPARE(caller.get(QStringLiteral("/vault/keys")).status, 0);  // nobody answers
    QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
    QCOMPARE(m_server.port(), port);
    const ServiceReply keys = caller.get(QStringLiteral("/vault/keys"));
    QCOMPARE(keys.status, 200);
    QCOMPARE(keys.body["keyring"], keyring);
  }

 private:
  TestServer m_server;
};

QTEST_GUILESS_MAIN(ServerAccountTest)
#include "tst_server_account.moc"
