// Login approvals and pairings: who may see, answer and receive them, and for how long.
#include <QtTest>

#include "service_caller.h"

using namespace kd;
using namespace kd::test;

namespace {

// Every account made here, in init and for the stranger, signs in with this one password.
const QString kPassword = QStringLiteral("senha-de-entrada-1");

// The 32-byte key is the length the service takes: the 31-byte key in malformedRequestsAreRefused
// is refused with 400.
Json publicKeyBody() {
  return {{"public_key", QByteArray(32, 'p').toBase64().toStdString()}, {"device_name", "Keldora em linux"}};
}

// The body is the same on every call, so tests compare what a device receives with
// answer(...)["sealed_key"]. keyId must name the approver's vault key: a fresh uuid is refused
// with 409 in pairingHandsTheKeyToTheSameAccountOnce.
Json answer(const QString& keyId) {
  return {{"key_id", toUtf8(keyId)}, {"sealed_key", QByteArray(120, 's').toBase64().toStdString()}};
}

// Reads the "id" of each entry under "requests". It serves both the /pairings and the
// /auth/approvals lists, which share this shape.
QStringList idsOf(const ServiceReply& list) {
  QStringList ids;
  for (const Json& request : list.body["requests"]) ids << toQString(request["id"].get<std::string>());
  return ids;
}

}  // namespace

class ServerDevicesTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QVERIFY2(m_server.start(), qPrintable(m_server.errorString())); }

  // Runs before each test, so every test gets a new account, with the counter keeping emails
  // distinct. The approver is signed in with an initialized vault whose key is m_keyId, and
  // m_newDevice starts signed out.
  void init() {
    m_email = QStringLiteral("aparelho%1@example.com").arg(++m_accounts);
    m_userId = m_server.addAccount(m_email, kPassword);
    QVERIFY2(!m_userId.isEmpty(), qPrintable(m_server.errorString()));
    m_approver = std::make_unique<ServiceCaller>(m_server);
    QCOMPARE(m_approver->signIn(m_email, kPassword).status, 200);
    m_keyId = newUuid();
    QCOMPARE(m_approver->post(QStringLiteral("/vault/initialize"), testKeyring(2, m_keyId)).status, 200);
    m_newDevice = std::make_unique<ServiceCaller>(m_server);
  }

  // A signed-out device asks by email, the signed-in approver sees and answers the request, and
  // only then does the asking device receive a token.
  void loginApprovalSignsInTheDeviceThatAsked() {
    Json startBody = publicKeyBody();
    startBody["email"] = toUtf8(m_email);
    const ServiceReply started = m_newDevice->post(QStringLiteral("/auth/approvals/start"), startBody);
    QCOMPARE(started.status, 200);
    const Json request = started.body;
    const QString id = toQString(request["id"].get<std::string>());
    // The start reply is sent back whole as the receive body; before any approval it reports not
    // ready.
    QCOMPARE(m_newDevice->post(QStringLiteral("/auth/approvals/receive"), request).body["ready"], false);

    const ServiceReply listed = m_approver->get(QStringLiteral("/auth/approvals"));
    QCOMPARE(idsOf(listed), QStringList{id});
    QCOMPARE(listed.body["requests"][0]["public_key"], startBody["public_key"]);
    QCOMPARE(listed.body["requests"][0]["device_name"], "Keldora em linux");
    QCOMPARE(m_approver->post(QStringLiteral("/auth/approvals/%1/approve").arg(id), answer(m_keyId)).status,
             200);
    // A second approval of the same request is a conflict, not a repeat success.
    QCOMPARE(m_approver->post(QStringLiteral("/auth/approvals/%1/approve").arg(id), answer(m_keyId)).status,
             409);
    // Once approved, the request leaves the approver's list.
    QVERIFY(idsOf(m_approver->get(QStringLiteral("/auth/approvals"))).isEmpty());

    // Only the device holding the request's secret receives the sign-in.
    Json forged = request;
    // Same id, wrong device_secret: the service answers 404, as for an id it does not know.
    forged["device_secret"] = "guessed";
    QCOMPARE(m_newDevice->post(QStringLiteral("/auth/approvals/receive"), forged).status, 404);
    const ServiceReply received = m_newDevice->post(QStringLiteral("/auth/approvals/receive"), request);
    QCOMPARE(received.status, 200);
    QCOMPARE(received.body["ready"], true);
    QCOMPARE(received.body["sealed_key"], answer(m_keyId)["sealed_key"]);
    QCOMPARE(received.body["user"]["id"], toUtf8(m_userId));
    // The received token is a working session: it alone lets the new device read /vault/keys.
    m_newDevice->setToken(toQString(received.body["token"].get<std::string>()));
    QCOMPARE(m_newDevice->get(QStringLiteral("/vault/keys")).status, 200);
    // Answered once.
    QCOMPARE(m_newDevice->post(QStringLiteral("/auth/approvals/receive"), request).status, 404);
  }

  // The reply for an unknown email still carries a device_secret and reports not ready. Yet no
  // request reaches the account's list, so the caller cannot tell whether the email exists.
  void approvalForAnUnknownEmailLooksTheSameButNeverCompletes() {
    Json startBody = publicKeyBody();
    startBody["email"] = "ninguem@example.com";
    const ServiceReply started = m_newDevice->post(QStringLiteral("/auth/approvals/start"), startBody);
    QCOMPARE(started.status, 200);
    QVERIFY(started.body.contains("device_secret"));
    QCOMPARE(m_newDevice->post(QStringLiteral("/auth/approvals/receive"), started.body).body["ready"], false);
    QVERIFY(idsOf(m_approver->get(QStringLiteral("/auth/approvals"))).isEmpty());
  }

  // Unlike approvals, a pairing is made by a device already signed in to the same account; it ends
  // when that device consumes it.
  void pairingHandsTheKeyToTheSameAccountOnce() {
    QCOMPARE(m_newDevice->signIn(m_email, kPassword).status, 200);
    const ServiceReply created = m_newDevice->post(QStringLiteral("/pairings"), publicKeyBody());
    QCOMPARE(created.status, 200);
    const QString id = toQString(created.body["id"].get<std::string>());
    const QString path = QStringLiteral("/pairings/") + id;
    QCOMPARE(m_newDevice->get(path).body["ready"], false);
    QCOMPARE(idsOf(m_approver->get(QStringLiteral("/pairings"))), QStringList{id});

    // The key id names no key in this vault, so the approval is refused and the pairing stays
    // open.
    const ServiceReply otherVault = m_approver->post(path + QStringLiteral("/approve"), answer(newUuid()));
    QCOMPARE(otherVault.status, 409);
    QCOMPARE(m_newDevice->get(path).body["ready"], false);
    QCOMPARE(m_approver->post(path + QStringLiteral("/approve"), answer(m_keyId)).status, 200);
    QCOMPARE(m_approver->post(path + QStringLiteral("/approve"), answer(m_keyId)).status, 409);
    const ServiceReply ready = m_newDevice->get(path);
    QCOMPARE(ready.body["ready"], true);
    QCOMPARE(ready.body["sealed_key"], answer(m_keyId)["sealed_key"]);
    QCOMPARE(ready.body["key_id"], toUtf8(m_keyId));
    // After consume the pairing is gone (404), not just marked as used.
    QCOMPARE(m_newDevice->post(path + QStringLiteral("/consume"), Json::object()).status, 200);
    QCOMPARE(m_newDevice->get(path).status, 404);
  }

  // The stranger's vault uses the same m_keyId, so the 404s below come from account ownership, not
  // from a key mismatch.
  void requestsOfAnotherAccountAreInvisible() {
    QCOMPARE(m_newDevice->signIn(m_email, kPassword).status, 200);
    const QString pairing = toQString(
        m_newDevice->post(QStringLiteral("/pairings"), publicKeyBody()).body["id"].get<std::string>());
    Json startBody = publicKeyBody();
    startBody["email"] = toUtf8(m_email);
    const QString approval = toQString(
        m_newDevice->post(QStringLiteral("/auth/approvals/start"), startBody).body["id"].get<std::string>());

    ServiceCaller stranger(m_server);
    // Reuses the current counter with another prefix, so the address is new and does not collide
    // with any aparelho account.
    const QString strangerEmail = QStringLiteral("estranho%1@example.com").arg(m_accounts);
    QVERIFY(!m_server.addAccount(strangerEmail, kPassword).isEmpty());
    QCOMPARE(stranger.signIn(strangerEmail, kPassword).status, 200);
    QCOMPARE(stranger.post(QStringLiteral("/vault/initialize"), testKeyring(2, m_keyId)).status, 200);
    QVERIFY(idsOf(stranger.get(QStringLiteral("/pairings"))).isEmpty());
    QVERIFY(idsOf(stranger.get(QStringLiteral("/auth/approvals"))).isEmpty());
    QCOMPARE(stranger.get(QStringLiteral("/pairings/") + pairing).status, 404);
    QCOMPARE(stranger.post(QStringLiteral("/pairings/%1/approve").arg(pairing), answer(m_keyId)).status, 404);
    QCOMPARE(
        stranger.post(QStringLiteral("/auth/approvals/%1/approve").arg(approval), answer(m_keyId)).status,
        404);
    // The stranger's consume still returns 200, but the check below shows the pairing still open.
    QCOMPARE(stranger.post(QStringLiteral("/pairings/%1/consume").arg(pairing), Json::object()).status, 200);
    QCOMPARE(m_newDevice->get(QStringLiteral("/pairings/") + pairing).body["ready"], false);  // not consumed
  }

  void requestsExpireAfterFiveMinutes() {
    QCOMPARE(m_newDevice->signIn(m_email, kPassword).status, 200);
    const QString pairing = toQString(
        m_newDevice->post(QStringLiteral("/pairings"), publicKeyBody()).body["id"].get<std::string>());
    Json startBody = publicKeyBody();
    startBody["email"] = toUtf8(m_email);
    const Json approval = m_newDevice->post(QStringLiteral("/auth/approvals/start"), startBody).body;
    const QString approvalId = toQString(approval["id"].get<std::string>());

    // At 240 seconds the pairing is still listed; the next 61 take it to 301 seconds, just past
    // five minutes.
    m_server.advanceClock(4 * 60);
    QCOMPARE(idsOf(m_approver->get(QStringLiteral("/pairings"))).size(), 1);
    m_server.advanceClock(61);
    QVERIFY(idsOf(m_approver->get(QStringLiteral("/pairings"))).isEmpty());
    QVERIFY(idsOf(m_approver->get(QStringLiteral("/auth/approvals"))).isEmpty());
    // An expired request answers 410, unlike the 404 for an unknown or foreign one.
    QCOMPARE(m_approver->post(QStringLiteral("/pairings/%1/approve").arg(pairing), answer(m_keyId)).status,
             410);
    QCOMPARE(m_approver->post(QStringLiteral("/auth/approvals/%1/approve").arg(approvalId), answer(m_keyId))
                 .status,
             410);
    QCOMPARE(m_newDevice->get(QStringLiteral("/pairings/") + pairing).status, 410);
    const ServiceReply late = m_newDevice->post(QStringLiteral("/auth/approvals/receive"), approval);
    QCOMPARE(late.status, 410);
    QVERIFY(!late.message().isEmpty());
  }

  // Each row changes one field of publicKeyBody; all rows post to /pairings.
  void malformedRequestsAreRefused_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("change");
    QTest::newRow("short public key") << QStringLiteral("/pairings") << QStringLiteral("public_key");
    QTest::newRow("public key not base64") << QStringLiteral("/pairings") << QStringLiteral("not-base64");
    QTest::newRow("missing device name") << QStringLiteral("/pairings") << QStringLiteral("device_name");
  }

  // Posted by the signed-in approver. Checking the empty list afterwards confirms no pairing was
  // created by the refused body.
  void malformedRequestsAreRefused() {
    QFETCH(QString, path);
    QFETCH(QString, change);
    Json body = publicKeyBody();
    if (change == QStringLiteral("public_key"))
      body["public_key"] = QByteArray(31, 'p').toBase64().toStdString();
    if (change == QStringLiteral("not-base64")) body["public_key"] = "***";
    if (change == QStringLiteral("device_name")) body.erase("device_name");
    const ServiceReply reply = m_approver->post(path, body);
    QCOMPARE(reply.status, 400);
    QVERIFY(idsOf(m_approver->get(QStringLiteral("/pairings"))).isEmpty());
  }

 private:
  // Started with default options, so the five-minute expiry is reached only through advanceClock.
  TestServer m_server;
  std::unique_ptr<ServiceCaller> m_approver;
  std::unique_ptr<ServiceCaller> m_newDevice;
  QString m_email;
  QString m_userId;
  QString m_keyId;
  // Grows across tests and is never reset, so the emails made in init do not repeat within a run.
  int m_accounts = 0;
};

QTEST_GUILESS_MAIN(ServerDevicesTest)
#include "tst_server_devices.moc"
