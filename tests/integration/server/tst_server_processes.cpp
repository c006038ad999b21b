// Two `serve` processes on one database (PostgreSQL when KD_TEST_DATABASE is set, else one SQLite
// file) racing the same writes: compare-and-set holds across them, an idempotency key has one
// effect, a token of one is honoured (and revoked) by the other, and a sync cursor never skips a
// change made through either.
#include <QSet>
#include <QtTest>
#include <algorithm>

#include "service_caller.h"

using namespace kd;
using namespace kd::test;

namespace {

const QString kPassword = QStringLiteral("senha-de-entrada-1");
// Callers on each process; each caller is one client connection pool of its own.
constexpr int kCallersPerProcess = 4;

Json itemBody(const QString& keyId) {
  return {{"key_id", toUtf8(keyId)}, {"envelope", testEnvelope(64)}, {"deleted", false}};
}

HeaderList writeHeaders(const QString& idempotencyKey, qint64 ifMatch = 0) {
  HeaderList headers = {{"Idempotency-Key", idempotencyKey.toLatin1()}};
  if (ifMatch) headers.append({"If-Match", QByteArray::number(ifMatch)});
  return headers;
}

int countOf(const std::vector<ServiceReply>& replies, int status) {
  return static_cast<int>(std::count_if(replies.begin(), replies.end(),
                                        [status](const ServiceReply& r) { return r.status == status; }));
}

QString statuses(const std::vector<ServiceReply>& replies) {
  QStringList list;
  for (const ServiceReply& reply : replies) list << QString::number(reply.status);
  return list.join(QLatin1Char(' '));
}

}  // namespace

class ServerProcessesTest : public QObject {
  Q_OBJECT

 private slots:
  // Both processes start at once on a new database: one migrates, the other waits and finds the
  // schema made.
  void initTestCase() {
    QVERIFY2(m_first.launch() && m_second.launch(),
             qPrintable(m_first.errorString() + m_second.errorString()));
    QVERIFY2(m_first.awaitListening(), qPrintable(m_first.errorString()));
    QVERIFY2(m_second.awaitListening(), qPrintable(m_second.errorString()));
  }

  // Every caller signs in on the first process only; half of them then call the second with that
  // token.
  void init() {
    m_email = QStringLiteral("processos%1@example.com").arg(++m_accounts);
    QVERIFY2(!m_first.addAccount(m_email, kPassword).isEmpty(), qPrintable(m_first.errorString()));
    m_callers.clear();
    ServiceCaller signedIn(m_first);
    QCOMPARE(signedIn.signIn(m_email, kPassword).status, 200);
    for (int i = 0; i < 2 * kCallersPerProcess; ++i) {
      m_callers.push_back(std::make_unique<ServiceCaller>(i % 2 == 0 ? m_first : m_second));
      m_callers.back()->setToken(signedIn.token());
    }
    m_keyId = newUuid();
    QCOMPARE(m_callers[1]->post(QStringLiteral("/vault/initialize"), testKeyring(2, m_keyId)).status, 200);
  }

  void concurrentSavesAtOneRevisionHaveOneWinner() {
    const QString id = newUuid();
    Json created = itemBody(m_keyId);
    created["id"] = toUtf8(id);
    QCOMPARE(m_callers[0]->post(QStringLiteral("/vault/items"), created, writeHeaders(newUuid())).status,
             200);
    for (qint64 revision = 1; revision <= 5; ++revision) {
      std::vector<SentCall> calls;
      for (const auto& caller : m_callers)
        calls.push_back({caller.get(), "PUT", QStringLiteral("/vault/items/") + id, itemBody(m_keyId),
                         writeHeaders(newUuid(), revision)});
      const std::vector<ServiceReply> replies = ServiceCaller::callTogether(calls);
      QVERIFY2(countOf(replies, 200) == 1 && countOf(replies, 412) == int(replies.size()) - 1,
               qPrintable(statuses(replies)));
      const Json winner = std::find_if(replies.begin(), replies.end(), [](const ServiceReply& r) {
                            return r.status == 200;
                          })->body;
      QCOMPARE(winner["revision"], revision + 1);
    }
    const Json changes = m_callers[1]->get(QStringLiteral("/sync/changes?cursor=0")).body;
    QCOMPARE(changes["changes"].size(), 1u);
    QCOMPARE(changes["changes"][0]["revision"], 6);
  }

  void concurrentPasswordChangesAtOneRevisionHaveOneWinner() {
    for (qint64 revision = 1; revision <= 3; ++revision) {
      std::vector<SentCall> calls;
      for (const auto& caller : m_callers)
        calls.push_back({caller.get(), "PUT", QStringLiteral("/vault/password"),
                         Json{{"keyring", testKeyring(1, m_keyId)},
                              {"expected_revision", revision},
                              {"operation_id", toUtf8(newUuid())}}});
      const std::vector<ServiceReply> replies = ServiceCaller::callTogether(calls);
      QVERIFY2(countOf(replies, 200) == 1 && countOf(replies, 409) == int(replies.size()) - 1,
               qPrintable(statuses(replies)));
    }
    QCOMPARE(m_callers[0]->get(QStringLiteral("/vault/keys")).body["credential_revision"], 4);
  }

  // The same write sent through both processes at once, as a client retrying on another address
  // would: it is stored once and every caller gets the same reply.
  void oneIdempotencyKeyThroughBothProcessesHasOneEffect() {
    for (int round = 0; round < 3; ++round) {
      const QString key = newUuid();
      Json created = itemBody(m_keyId);
      created["id"] = toUtf8(newUuid());
      std::vector<SentCall> calls;
      for (const auto& caller : m_callers)
        calls.push_back({caller.get(), "POST", QStringLiteral("/vault/items"), created, writeHeaders(key)});
      const std::vector<ServiceReply> replies = ServiceCaller::callTogether(calls);
      QVERIFY2(countOf(replies, 200) == int(replies.size()), qPrintable(statuses(replies)));
      for (const ServiceReply& reply : replies) QCOMPARE(reply.body, replies.front().body);
    }
    const Json changes = m_callers[0]->get(QStringLiteral("/sync/changes?cursor=0")).body;
    QCOMPARE(changes["changes"].size(), 3u);
    for (const Json& change : changes["changes"]) QCOMPARE(change["revision"], 1);
  }

  void tokenOfOneProcessIsHonouredAndRevokedByTheOther() {
    ServiceCaller onFirst(m_first);
    ServiceCaller onSecond(m_second);
    QCOMPARE(onSecond.signIn(m_email, kPassword).status, 200);
    onFirst.setToken(onSecond.token());
    QCOMPARE(onFirst.get(QStringLiteral("/vault/keys")).status, 200);
    QCOMPARE(onFirst.post(QStringLiteral("/auth/logout"), Json::object()).status, 200);
    QCOMPARE(onSecond.get(QStringLiteral("/vault/keys")).status, 401);
  }

  // Writers on both processes while a reader pages through the change log, alternating between
  // them: every item written is seen, none skipped by a cursor that moved past it.
  void syncThroughEitherProcessSeesEveryChange() {
    QSet<QString> written;
    QSet<QString> seen;
    qint64 cursor = 0;
    const auto read = [&](const ServiceReply& page) {
      QCOMPARE(page.status, 200);
      for (const Json& change : page.body["changes"])
        seen.insert(toQString(change["item_id"].get<std::string>()));
      cursor = page.body["cursor"].get<qint64>();
    };
    for (int round = 0; round < 10; ++round) {
      std::vector<SentCall> calls;
      for (const auto& caller : m_callers) {
        Json created = itemBody(m_keyId);
        const QString id = newUuid();
        created["id"] = toUtf8(id);
        written.insert(id);
        calls.push_back(
            {caller.get(), "POST", QStringLiteral("/vault/items"), created, writeHeaders(newUuid())});
      }
      // The read goes out in the middle of the writes.
      calls.insert(
          calls.begin() + kCallersPerProcess,
          {m_callers[round % 2].get(), "GET", QStringLiteral("/sync/changes?cursor=%1").arg(cursor)});
      const std::vector<ServiceReply> replies = ServiceCaller::callTogether(calls);
      QCOMPARE(countOf(replies, 200), int(replies.size()));
      read(replies[kCallersPerProcess]);
    }
    for (bool more = true; more;) {
      const ServiceReply page = m_callers[1]->get(QStringLiteral("/sync/changes?cursor=%1").arg(cursor));
      read(page);
      more = page.body["has_more"].get<bool>();
    }
    QCOMPARE(seen, written);
  }

 private:
  TestServer m_first;
  TestServer m_second{TestServerOptions{.sameStoreAs = &m_first}};
  std::vector<std::unique_ptr<ServiceCaller>> m_callers;
  QString m_email;
  QString m_keyId;
  int m_accounts = 0;
};

QTEST_GUILESS_MAIN(ServerProcessesTest)
#include "tst_server_processes.moc"
