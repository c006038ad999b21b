// The account's keyring, its items and the change log: compare-and-set revisions, repeated
// writes, paging, that a refused write stores nothing, and a vault replaced by the service's tool.
#include <QtTest>

#include "service_caller.h"

using namespace kd;
using namespace kd::test;

namespace {

const QString kPassword = QStringLiteral("senha-de-entrada-1");

Json itemBody(const QString& keyId, bool deleted = false) {
  return {{"key_id", toUtf8(keyId)}, {"envelope", testEnvelope(64)}, {"deleted", deleted}};
}

HeaderList writeHeaders(const QString& idempotencyKey, qint64 ifMatch = 0) {
  HeaderList headers = {{"Idempotency-Key", idempotencyKey.toLatin1()}};
  if (ifMatch) headers.append({"If-Match", QByteArray::number(ifMatch)});
  return headers;
}

}  // namespace

class ServerVaultTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QVERIFY2(m_server.start(), qPrintable(m_server.errorString())); }

  void init() {
    m_caller = std::make_unique<ServiceCaller>(m_server);
    m_email = QStringLiteral("cofre%1@example.com").arg(++m_accounts);
    QVERIFY2(!m_server.addAccount(m_email, kPassword).isEmpty(), qPrintable(m_server.errorString()));
    QCOMPARE(m_caller->signIn(m_email, kPassword).status, 200);
    m_keyId = newUuid();
  }

  // The first keyring stored gets credential_revision 1. Sending the identical keyring again still
  // answers 200 and does not raise the revision. A keyring built with another key id is refused
  // with 409, and the first keyring stays in place at revision 1.
  void initializeStoresTheFirstKeyringOnly() {
    const Json keyring = testKeyring(2, m_keyId);
    const ServiceReply first = m_caller->post(QStringLiteral("/vault/initialize"), keyring);
    QCOMPARE(first.status, 200);
    ServiceReply keys = m_caller->get(QStringLiteral("/vault/keys"));
    QCOMPARE(keys.body["keyring"], keyring);
    QCOMPARE(keys.body["credential_revision"], 1);

    QCOMPARE(m_caller->post(QStringLiteral("/vault/initialize"), keyring).status, 200);  // the same again
    const ServiceReply other = m_caller->post(QStringLiteral("/vault/initialize"), testKeyring(2, newUuid()));
    QCOMPARE(other.status, 409);
    QVERIFY(!other.message().isEmpty());
    keys = m_caller->get(QStringLiteral("/vault/keys"));
    QCOMPARE(keys.body["keyring"], keyring);
    QCOMPARE(keys.body["credential_revision"], 1);
  }

  // Whatever the client could not read is refused by both routes that store a keyring. Each row
  // changes one value of a valid version-1 keyring (no value: the key is removed).
  void malformedKeyringsAreRefused_data() {
    // pointer is a JSON Pointer into the keyring, and value is raw JSON text parsed and placed
    // there. An empty value means the pointed key is removed instead.
    QTest::addColumn<QString>("pointer");
    QTest::addColumn<QByteArray>("value");
    QTest::newRow("version 3") << QStringLiteral("/version") << QByteArray("3");
    QTest::newRow("fractional version") << QStringLiteral("/version") << QByteArray("1.0");
    QTest::newRow("version as text") << QStringLiteral("/version") << QByteArray(R"("1")");
    QTest::newRow("upper-case key id")
        << QStringLiteral("/key_id") << QByteArray(R"("0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9")");
    QTest::newRow("extra key") << QStringLiteral("/note") << QByteArray(R"("x")");
    QTest::newRow("ops 2") << QStringLiteral("/kdf/ops") << QByteArray("2");
    QTest::newRow("fractional ops") << QStringLiteral("/kdf/ops") << QByteArray("3.0");
    QTest::newRow("ops as text") << QStringLiteral("/kdf/ops") << QByteArray(R"("3")");
    QTest::newRow("fractional memory") << QStringLiteral("/kdf/memory") << QByteArray("67108864.0");
    QTest::newRow("memory one byte more") << QStringLiteral("/kdf/memory") << QByteArray("67108865");
    QTest::newRow("other algorithm") << QStringLiteral("/kdf/algorithm") << QByteArray(R"("argon2i13")");
    QTest::newRow("fourth kdf key") << QStringLiteral("/kdf/parallelism") << QByteArray("1");
    QTest::newRow("kdf not an object") << QStringLiteral("/kdf") << QByteArray("[]");
    QTest::newRow("salt of 15 bytes") << QStringLiteral("/salt") << QByteArray(R"("AAAAAAAAAAAAAAAAAAAA")");
    QTest::newRow("salt of 17 bytes")
        << QStringLiteral("/salt") << QByteArray(R"("AAAAAAAAAAAAAAAAAAAAAAA=")");
    QTest::newRow("salt not Base64") << QStringLiteral("/salt")
                                     << QByteArray(R"("AAAAAAAAAAAAAAAAAAAAA-==")");
    QTest::newRow("salt as number") << QStringLiteral("/salt") << QByteArray("16");
    QTest::newRow("missing salt") << QStringLiteral("/salt") << QByteArray();
    QTest::newRow("short nonce") << QStringLiteral("/wrapped/nonce") << QByteArray(R"("AAAA")");
    QTest::newRow("fractional envelope version") << QStringLiteral("/wrapped/version") << QByteArray("1.0");
    QTest::newRow("ciphertext of 15 bytes")
        << QStringLiteral("/recovery/ciphertext") << QByteArray(R"("AAAAAAAAAAAAAAAAAAAA")");
    QTest::newRow("recovery null") << QStringLiteral("/recovery") << QByteArray("null");
  }

  void malformedKeyringsAreRefused() {
    QFETCH(QString, pointer);
    QFETCH(QByteArray, value);
    Json keyring = testKeyring(1, m_keyId);
    // An empty value selects a JSON Patch remove of the pointed key. Otherwise operator[] with a
    // json_pointer sets the value, creating the key when it is absent, which the "extra key" and
    // "fourth kdf key" rows rely on.
    if (value.isEmpty())
      keyring = keyring.patch(Json::array({{{"op", "remove"}, {"path", toUtf8(pointer)}}}));
    else
      keyring[Json::json_pointer(toUtf8(pointer))] = Json::parse(value.toStdString());

    // Initialize is tried first, on an account without a vault, so a refusal must leave the
    // keyring null and the revision 0. The same keyring is then sent to the password route after a
    // valid initialize.
    const ServiceReply initialize = m_caller->post(QStringLiteral("/vault/initialize"), keyring);
    QCOMPARE(initialize.status, 400);
    QVERIFY(!initialize.message().isEmpty());
    const Json none = m_caller->get(QStringLiteral("/vault/keys")).body;
    QVERIFY(none["keyring"].is_null());
    QCOMPARE(none["credential_revision"], 0);

    initializeVault();
    const Json before = m_caller->get(QStringLiteral("/vault/keys")).body;
    // expected_revision 1 matches the revision initializeVault just produced. A refusal here
    // therefore comes from the keyring, not from a stale revision.
    const Json change = {{"keyring", keyring}, {"expected_revision", 1}, {"operation_id", toUtf8(newUuid())}};
    const ServiceReply changed = m_caller->put(QStringLiteral("/vault/password"), change);
    QCOMPARE(changed.status, 400);
    QVERIFY(!changed.message().isEmpty());
    QCOMPARE(m_caller->get(QStringLiteral("/vault/keys")).body, before);  // same keyring, revision 1
  }

  // After initialize (revision 1), a change expecting revision 1 raises it to 2. Resending the
  // same body with the same operation_id returns the identical reply and leaves the revision at 2
  // rather than 3.
  void passwordChangeIsCompareAndSetAndIdempotent() {
    QCOMPARE(m_caller->post(QStringLiteral("/vault/initialize"), testKeyring(2, m_keyId)).status, 200);
    const Json change = {
        {"keyring", testKeyring(1, m_keyId)}, {"expected_revision", 1}, {"operation_id", toUtf8(newUuid())}};
    const ServiceReply applied = m_caller->put(QStringLiteral("/vault/password"), change);
    QCOMPARE(applied.status, 200);
    QCOMPARE(applied.body["credential_revision"], 2);
    // The reply was "lost" and the same operation is sent again: same outcome, no second change.
    const ServiceReply repeated = m_caller->put(QStringLiteral("/vault/password"), change);
    QCOMPARE(repeated.status, 200);
    QCOMPARE(repeated.body, applied.body);
    ServiceReply keys = m_caller->get(QStringLiteral("/vault/keys"));
    QCOMPARE(keys.body["credential_revision"], 2);
    QCOMPARE(keys.body["keyring"], change["keyring"]);

    // stale keeps expected_revision 1 but has a fresh operation_id. The compare-and-set therefore
    // fails with 409, since the stored revision is now 2.
    Json stale = change;
    stale["operation_id"] = toUtf8(newUuid());
    stale["keyring"] = testKeyring(1, m_keyId);
    QCOMPARE(m_caller->put(QStringLiteral("/vault/password"), stale).status, 409);  // expected 1, now 2
    // otherVault expects the right revision but carries a keyring with a different key id, and it
    // is still refused with 409.
    Json otherVault = stale;
    otherVault["expected_revision"] = 2;
    otherVault["keyring"] = testKeyring(1, newUuid());
    QCOMPARE(m_caller->put(QStringLiteral("/vault/password"), otherVault).status, 409);
    // reusedId repeats the first operation_id with a different body expecting revision 2. It is
    // refused with 422 instead of being replayed. The checks that follow show that none of the
    // three refusals changed the revision or the keyring.
    Json reusedId = stale;
    reusedId["operation_id"] = change["operation_id"];
    reusedId["expected_revision"] = 2;
    QCOMPARE(m_caller->put(QStringLiteral("/vault/password"), reusedId).status, 422);
    keys = m_caller->get(QStringLiteral("/vault/keys"));
    QCOMPARE(keys.body["credential_revision"], 2);
    QCOMPARE(keys.body["keyring"], change["keyring"]);
  }

  // A reply lost on the way back: the change is stored although the caller never hears of it.
  void droppedReplyStillAppliesThePasswordChange() {
    // This test runs its own TestServer, set up to drop the reply to PUT /vault/password; m_caller
    // is not used here. The account with m_email is added to this server, because addAccount on
    // m_server does not reach it.
    TestServerOptions options;
    options.faults = {QStringLiteral("PUT /vault/password=drop")};
    TestServer server(options);
    QVERIFY2(server.start(), qPrintable(server.errorString()));
    QVERIFY2(!server.addAccount(m_email, kPassword).isEmpty(), qPrintable(server.errorString()));
    ServiceCaller caller(server);
    QCOMPARE(caller.signIn(m_email, kPassword).status, 200);
    QCOMPARE(caller.post(QStringLiteral("/vault/initialize"), testKeyring(2, m_keyId)).status, 200);

    const Json change = {
        {"keyring", testKeyring(1, m_keyId)}, {"expected_revision", 1}, {"operation_id", toUtf8(newUuid())}};
    const ServiceReply lost = caller.put(QStringLiteral("/vault/password"), change);
    // Status 0 together with RemoteHostClosedError is how the caller reports a connection closed
    // before any reply. The GET that follows shows the server still stored revision 2.
    QCOMPARE(lost.status, 0);
    QCOMPARE(lost.error, QNetworkReply::RemoteHostClosedError);
    const ServiceReply keys = caller.get(QStringLiteral("/vault/keys"));
    QCOMPARE(keys.body["keyring"], change["keyring"]);
    QCOMPARE(keys.body["credential_revision"], 2);
  }

  // A new item starts at revision 1. Posting the same id again with a new idempotency key is a 409
  // conflict, not a second item. A PUT with If-Match 1 marks the item deleted and gives revision
  // 2. The log from cursor 0 then holds one entry for the item, with revision 2 and the edit's
  // envelope and deleted flag.
  void itemsStartAtRevisionOneAndRiseByOne() {
    initializeVault();
    const QString id = newUuid();
    Json created = itemBody(m_keyId);
    created["id"] = toUtf8(id);
    const ServiceReply post =
        m_caller->post(QStringLiteral("/vault/items"), created, writeHeaders(newUuid()));
    QCOMPARE(post.status, 200);
    QCOMPARE(post.body["revision"], 1);
    QCOMPARE(m_caller->post(QStringLiteral("/vault/items"), created, writeHeaders(newUuid())).status, 409);

    const Json edit = itemBody(m_keyId, true);
    const ServiceReply put =
        m_caller->put(QStringLiteral("/vault/items/") + id, edit, writeHeaders(newUuid(), 1));
    QCOMPARE(put.status, 200);
    QCOMPARE(put.body["revision"], 2);
    const Json changes = m_caller->get(QStringLiteral("/sync/changes?cursor=0")).body;
    QCOMPARE(changes["changes"].size(), 1u);
    const Json& change = changes["changes"][0];
    QCOMPARE(change["item_id"], toUtf8(id));
    QCOMPARE(change["revision"], 2);
    QCOMPARE(change["key_id"], toUtf8(m_keyId));
    QCOMPARE(change["envelope"], edit["envelope"]);
    QCOMPARE(change["deleted"], true);
  }

  // The first PUT with If-Match 1 moves the item to revision 2. A second PUT still sending 1 then
  // fails with 412 and the fixed message. A PUT with no headers at all, so no If-Match, fails with
  // 428.
  void staleRevisionIsRefusedWithAClearMessage() {
    initializeVault();
    const QString id = createItem();
    QCOMPARE(
        m_caller->put(QStringLiteral("/vault/items/") + id, itemBody(m_keyId), writeHeaders(newUuid(), 1))
            .status,
        200);
    const ServiceReply stale =
        m_caller->put(QStringLiteral("/vault/items/") + id, itemBody(m_keyId), writeHeaders(newUuid(), 1));
    QCOMPARE(stale.status, 412);
    QCOMPARE(
        stale.message(),
        QStringLiteral("Este item foi alterado em outro aparelho. Sincronize o cofre e edite novamente."));
    const ServiceReply noRevision = m_caller->put(QStringLiteral("/vault/items/") + id, itemBody(m_keyId));
    QCOMPARE(noRevision.status, 428);
  }

  // The retry reuses both the key and the body, and it receives the first reply unchanged, with
  // the item still at revision 2. The misuse keeps the key but sends If-Match 2, so the request
  // differs and gets 422. The logged revision stays 2, so nothing was written.
  void repeatedIdempotencyKeyWritesOnce() {
    initializeVault();
    const QString id = createItem();
    const QString key = newUuid();
    const Json edit = itemBody(m_keyId);
    const ServiceReply first =
        m_caller->put(QStringLiteral("/vault/items/") + id, edit, writeHeaders(key, 1));
    const ServiceReply retry =
        m_caller->put(QStringLiteral("/vault/items/") + id, edit, writeHeaders(key, 1));
    QCOMPARE(first.status, 200);
    QCOMPARE(retry.status, 200);
    QCOMPARE(retry.body, first.body);
    QCOMPARE(m_caller->get(QStringLiteral("/sync/changes?cursor=0")).body["changes"][0]["revision"], 2);
    // The same key for a different write is a mistake, not a retry.
    const ServiceReply misuse =
        m_caller->put(QStringLiteral("/vault/items/") + id, itemBody(m_keyId), writeHeaders(key, 2));
    QCOMPARE(misuse.status, 422);
    QCOMPARE(m_caller->get(QStringLiteral("/sync/changes?cursor=0")).body["changes"][0]["revision"], 2);
  }

  // kind chooses how refusedWritesStoreNothing spoils an otherwise valid PUT expecting revision 1,
  // and status is the refusal expected for it.
  void refusedWritesStoreNothing_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("status");
    QTest::newRow("item of another key") << QStringLiteral("key") << 409;
    QTest::newRow("malformed envelope") << QStringLiteral("envelope") << 400;
    QTest::newRow("deleted not a boolean") << QStringLiteral("deleted") << 400;
    QTest::newRow("unknown item") << QStringLiteral("unknown") << 404;
    QTest::newRow("id not a uuid") << QStringLiteral("id") << 400;
    QTest::newRow("bad If-Match") << QStringLiteral("if-match") << 400;
    QTest::newRow("bad cursor") << QStringLiteral("cursor") << 400;
  }

  void refusedWritesStoreNothing() {
    QFETCH(QString, kind);
    QFETCH(int, status);
    initializeVault();
    const QString id = createItem();
    // This is the change log before the attempt. After any refusal, both it and the credential
    // revision (1, from initializeVault) must be unchanged.
    const Json before = m_caller->get(QStringLiteral("/sync/changes?cursor=0")).body;
    Json body = itemBody(m_keyId);
    HeaderList headers = writeHeaders(newUuid(), 1);
    QString path = QStringLiteral("/vault/items/") + id;
    QByteArray method = "PUT";
    if (kind == QStringLiteral("key")) body["key_id"] = toUtf8(newUuid());
    if (kind == QStringLiteral("envelope")) body["envelope"]["algorithm"] = "aes";
    if (kind == QStringLiteral("deleted")) body["deleted"] = "no";
    if (kind == QStringLiteral("unknown")) path = QStringLiteral("/vault/items/") + newUuid();
    // This replaces the whole header list, so the Idempotency-Key header is dropped as well.
    if (kind == QStringLiteral("if-match")) headers = {{"If-Match", "one"}};
    if (kind == QStringLiteral("id")) {
      method = "POST";
      path = QStringLiteral("/vault/items");
      body["id"] = "item-1";
    }
    if (kind == QStringLiteral("cursor")) {
      method = "GET";
      path = QStringLiteral("/sync/changes?cursor=-1");
    }
    // The GET for the cursor row goes without a body; every other row sends the item body with its
    // headers.
    const ServiceReply reply =
        m_caller->call(method, path, method == "GET" ? std::nullopt : std::optional(body), headers);
    QCOMPARE(reply.status, status);
    QVERIFY(!reply.message().isEmpty());
    QCOMPARE(m_caller->get(QStringLiteral("/sync/changes?cursor=0")).body, before);
    QCOMPARE(m_caller->get(QStringLiteral("/vault/keys")).body["credential_revision"], 1);
  }

  // With no initialize in this test, posting an item is refused with 409. No idempotency header is
  // sent either.
  void itemsNeedAVault() {
    Json created = itemBody(m_keyId);
    created["id"] = toUtf8(newUuid());
    QCOMPARE(m_caller->post(QStringLiteral("/vault/items"), created).status, 409);
  }

  // The test creates 1100 items and then edits the first one. It expects exactly 1100 log entries,
  // one per item, spread over exactly 3 pages. The edited item must appear only once, at the end.
  void changeLogIsPagedAndKeepsTheLatestChangePerItem() {
    initializeVault();
    QStringList ids;
    for (int i = 0; i < 1100; ++i) ids << createItem();
    QCOMPARE(m_caller
                 ->put(QStringLiteral("/vault/items/") + ids.first(), itemBody(m_keyId),
                       writeHeaders(newUuid(), 1))
                 .status,
             200);
    // Follows has_more from cursor 0, passing each reply's cursor into the next request. The
    // strict-increase check ends the test rather than looping forever if the cursor stopped
    // moving.
    QStringList seen;
    qint64 cursor = 0;
    int pages = 0;
    bool hasMore = true;
    while (hasMore) {
      const ServiceReply page = m_caller->get(QStringLiteral("/sync/changes?cursor=%1").arg(cursor));
      QCOMPARE(page.status, 200);
      for (const Json& change : page.body["changes"]) seen << toQString(change["item_id"].get<std::string>());
      QVERIFY(page.body["cursor"].get<qint64>() > cursor);
      cursor = page.body["cursor"].get<qint64>();
      hasMore = page.body["has_more"].get<bool>();
      ++pages;
    }
    QCOMPARE(pages, 3);
    QCOMPARE(seen.size(), ids.size());
    QCOMPARE(seen.last(), ids.first());  // the edited item moved to the end, once
    // Asking again at the final cursor returns no changes, the same cursor and has_more false.
    const ServiceReply after = m_caller->get(QStringLiteral("/sync/changes?cursor=%1").arg(cursor));
    QCOMPARE(after.body["changes"].size(), 0u);
    QCOMPARE(after.body["cursor"], cursor);
    QCOMPARE(after.body["has_more"], false);
  }

  // The tool that replaces a vault by a new generation, used while the service runs.
  void replacedKeyringStartsAnEmptyChangeLog() {
    // oldWrite is kept so the exact same request can be retried after the replacement. oldCursor
    // is the log cursor before the replacement.
    initializeVault();
    Json oldKeyItem = itemBody(m_keyId);
    oldKeyItem["id"] = toUtf8(newUuid());
    const HeaderList oldWrite = writeHeaders(newUuid());
    QCOMPARE(m_caller->post(QStringLiteral("/vault/items"), oldKeyItem, oldWrite).status, 200);
    const qint64 oldCursor =
        m_caller->get(QStringLiteral("/sync/changes?cursor=0")).body["cursor"].get<qint64>();
    const QString newKeyId = newUuid();
    const Json keyring = testKeyring(1, newKeyId);
    // replaceKeyring acts on the server directly while m_caller stays signed in. Afterwards the
    // stored keyring is the new one, the revision rises from 1 to 2, and the log read from cursor
    // 0 is empty.
    QVERIFY2(m_server.replaceKeyring(m_email, keyring), qPrintable(m_server.errorString()));

    const ServiceReply keys = m_caller->get(QStringLiteral("/vault/keys"));
    QCOMPARE(keys.body["keyring"], keyring);
    QCOMPARE(keys.body["credential_revision"], 2);
    QCOMPARE(m_caller->get(QStringLiteral("/sync/changes?cursor=0")).body["changes"].size(), 0u);
    // A retried write of the replaced vault is refused, not answered from memory.
    QCOMPARE(m_caller->post(QStringLiteral("/vault/items"), oldKeyItem, oldWrite).status, 409);
    // The new item uses the new key id. Its change is the only entry in the log, yet its cursor is
    // still above oldCursor.
    Json newKeyItem = itemBody(newKeyId);
    newKeyItem["id"] = toUtf8(newUuid());
    QCOMPARE(m_caller->post(QStringLiteral("/vault/items"), newKeyItem, writeHeaders(newUuid())).status, 200);
    const Json changes = m_caller->get(QStringLiteral("/sync/changes?cursor=0")).body;
    QCOMPARE(changes["changes"].size(), 1u);
    QCOMPARE(changes["changes"][0]["item_id"], newKeyItem["id"]);
    QVERIFY(changes["cursor"].get<qint64>() > oldCursor);  // change numbers are never reused
  }

  // kind chooses how replacingTheKeyringRefuses spoils the call, and message is text that the
  // server's errorString must contain.
  void replacingTheKeyringRefuses_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    const QString invalid = QStringLiteral("A chave do cofre enviada é inválida.");
    QTest::newRow("not an object") << QStringLiteral("array") << invalid;
    QTest::newRow("missing recovery") << QStringLiteral("recovery") << invalid;
    QTest::newRow("missing key id") << QStringLiteral("key_id") << invalid;
    QTest::newRow("unknown e-mail") << QStringLiteral("email")
                                    << QStringLiteral("Não existe conta com este e-mail.");
    QTest::newRow("current key id") << QStringLiteral("same key")
                                    << QStringLiteral("A conta já usa esta chave do cofre");
  }

  void replacingTheKeyringRefuses() {
    QFETCH(QString, kind);
    QFETCH(QString, message);
    initializeVault();
    createItem();
    const Json before = m_caller->get(QStringLiteral("/vault/keys")).body;
    const Json changesBefore = m_caller->get(QStringLiteral("/sync/changes?cursor=0")).body;
    // The key id is m_keyId only for the "same key" row, which the account already uses. Other
    // rows get a fresh id, so each fails for its own reason: "array" wraps the keyring in an
    // array, "recovery" and "key_id" erase that key, and "email" targets an account that does not
    // exist.
    Json keyring = testKeyring(2, kind == QStringLiteral("same key") ? m_keyId : newUuid());
    QString email = m_email;
    if (kind == QStringLiteral("array")) keyring = Json::array({keyring});
    if (kind == QStringLiteral("recovery") || kind == QStringLiteral("key_id")) keyring.erase(toUtf8(kind));
    if (kind == QStringLiteral("email")) email = QStringLiteral("ninguem@example.com");
    // After the refusal, both the keys reply and the change log must equal their earlier bodies.
    QVERIFY(!m_server.replaceKeyring(email, keyring));
    QVERIFY2(m_server.errorString().contains(message), qPrintable(m_server.errorString()));
    QCOMPARE(m_caller->get(QStringLiteral("/vault/keys")).body, before);
    QCOMPARE(m_caller->get(QStringLiteral("/sync/changes?cursor=0")).body, changesBefore);
  }

  // A second account is created on the same server, named with the current m_accounts so its
  // address stays apart. It initializes with the same m_keyId, so only the account separates the
  // two vaults. It sees an empty log, and its PUT to the first account's item id gets 404, leaving
  // that item at revision 1.
  void anotherAccountNeitherSeesNorWritesTheItems() {
    initializeVault();
    const QString id = createItem();
    ServiceCaller other(m_server);
    const QString otherEmail = QStringLiteral("outra%1@example.com").arg(m_accounts);
    QVERIFY(!m_server.addAccount(otherEmail, kPassword).isEmpty());
    QCOMPARE(other.signIn(otherEmail, kPassword).status, 200);
    QCOMPARE(other.post(QStringLiteral("/vault/initialize"), testKeyring(2, m_keyId)).status, 200);
    QCOMPARE(other.get(QStringLiteral("/sync/changes?cursor=0")).body["changes"].size(), 0u);
    QCOMPARE(
        other.put(QStringLiteral("/vault/items/") + id, itemBody(m_keyId), writeHeaders(newUuid(), 1)).status,
        404);
    QCOMPARE(m_caller->get(QStringLiteral("/sync/changes?cursor=0")).body["changes"][0]["revision"], 1);
  }

 private:
  // Stores testKeyring(2, m_keyId), which leaves the account at credential_revision 1, the value
  // the tests compare against.
  void initializeVault() {
    QCOMPARE(m_caller->post(QStringLiteral("/vault/initialize"), testKeyring(2, m_keyId)).status, 200);
  }

  // Creates one item under m_keyId with a new idempotency key and returns its id. qFatal ends the
  // whole run on failure, because the QCOMPARE macros return void and cannot be used in a function
  // that returns a QString.
  QString createItem() {
    const QString id = newUuid();
    Json body = itemBody(m_keyId);
    body["id"] = toUtf8(id);
    const ServiceReply reply = m_caller->post(QStringLiteral("/vault/items"), body, writeHeaders(newUuid()));
    if (reply.status != 200) qFatal("item not created: %d", reply.status);
    return id;
  }

  // Started once and shared by all test functions, so accounts accumulate on it across tests.
  TestServer m_server;
  // Replaced in init() before each test, so each test function gets a fresh session for its own
  // account.
  std::unique_ptr<ServiceCaller> m_caller;
  QString m_email;
  QString m_keyId;
  // Counts the accounts created so far, keeping every generated e-mail unique on the shared
  // server.
  int m_accounts = 0;
};

// Runs the tests with a QCoreApplication and no GUI.
QTEST_GUILESS_MAIN(ServerVaultTest)
#include "tst_server_vault.moc"
