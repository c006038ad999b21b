// The session's sync against a service that sends two changes a page: every page is read, an
// item changed while the sync runs is kept once in its newer state, and a lock between pages
// leaves the vault locked.
//
// A sync moves on only while this thread runs its events, and the service logs a page request
// before it answers it. So once the log shows the second page request, the sync has read the
// first page and waits for the second or the third one; the fourth, last page is not asked for
// before this thread runs its events again.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <memory>

#include "await_task.h"
#include "crypto/vault_crypto.h"
#include "net/api_client.h"
#include "session_device.h"
#include "storage/installation_id.h"

using namespace kd;
using namespace kd::test;

namespace {

const QString kPassword = QStringLiteral("senha de entrada longa");
// Seven items in pages of two: four pages, the last one with a single item.
constexpr int kPageSize = 2;
constexpr int kItems = 7;
constexpr int kPages = 4;

std::vector<std::string> titlesOf(const Json& items) {
  std::vector<std::string> titles;
  for (const Json& item : items) titles.push_back(item["data"]["title"].get<std::string>());
  return titles;
}

std::vector<std::string> savedTitles() {
  std::vector<std::string> titles;
  for (int i = 1; i <= kItems; ++i) titles.push_back("Item " + std::to_string(i));
  return titles;
}

// The page requests the service has answered so far.
int pageRequests(const TestServer& server) {
  return static_cast<int>(server.log().count(QStringLiteral("GET /api/v1/sync/changes ")));
}

// Runs this thread's events, one pass at a time, until the service has answered `count` page
// requests; false when that takes too long.
bool runUntilPageRequests(const TestServer& server, int count) {
  const QDeadlineTimer deadline(20000);
  while (pageRequests(server) < count) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents();
    QThread::msleep(1);
  }
  return true;
}

// The edit of `item` (an entry of the session's item list) to `data`, as another device of the
// account would upload it.
ApiCall editCall(VaultScreenState& state, const Json& item, const Json& data) {
  const std::string& id = item["id"].get_ref<const std::string&>();
  const auto revision = item["revision"].get<std::int64_t>();
  const std::string keyId = (*state.keyring())["key_id"].get<std::string>();
  const std::string aad = state.crypto().itemAAD(toUtf8(*state.userId()), id, keyId, revision + 1);
  ApiCall call;
  call.method = "PUT";
  call.body = Json{{"key_id", keyId},
                   {"envelope", state.crypto().encrypt(dumpJson(data), *state.rootKey(), aad)},
                   {"deleted", false}};
  call.extra.emplace_back("If-Match", QByteArray::number(revision));
  return call;
}

// Sends one call from a client on a thread of its own and waits for the reply without running
// this thread's events: a sync running here stays where it is meanwhile.
void callFromAnotherThread(const TestServer& server, const SecretBytes& token, const QString& path,
                           ApiCall call) {
  std::exception_ptr failure;
  const std::unique_ptr<QThread> thread(QThread::create([&] {
    QTemporaryDir directory;
    InstallationId installation(directory.path());
    ApiClientSettings settings;
    settings.baseUrl = server.baseUrl();
    settings.extraCaFile = server.caCertificatePath();
    ApiClient client(std::move(settings), installation, [&token] { return token.copy(); });
    try {
      awaitTask(client.api(path, std::move(call)));
    } catch (...) {
      failure = std::current_exception();
    }
  }));
  thread->start();
  thread->wait();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace

class SyncPagingTest : public QObject {
  Q_OBJECT

  TestServer m_server{TestServerOptions{.changesPageSize = kPageSize}};

  // A new account whose vault is open on `device` and holds "Item 1" to "Item 7", saved in
  // that order.
  void openVaultWithItems(SessionDevice& device, const QString& email) {
    QVERIFY(!m_server.addAccount(email, kPassword).isEmpty());
    VaultScreenState& state = device.state();
    signIn(device, email, kPassword);
    QVERIFY(state.vaultOpen());
    for (const std::string& title : savedTitles()) {
      const Json data{{"kind", "login"}, {"title", title}, {"username", "ana"}, {"password", "s3nh@"}};
      QCOMPARE(device.run([&] { return state.vaultSync().saveItem(data, std::nullopt); }), QString());
    }
    QCOMPARE(titlesOf(state.items()), savedTitles());
  }

 private slots:
  void initTestCase() { QVERIFY2(m_server.start(), qPrintable(m_server.errorString())); }

  // After a restart the vault opens with an empty list, and its sync reads all four pages.
  void syncReadsEveryPage() {
    SessionDevice device(m_server);
    openVaultWithItems(device, QStringLiteral("paginas@example.com"));
    const int before = pageRequests(m_server);
    device.restart();
    QTRY_VERIFY_WITH_TIMEOUT(device.state().vaultOpen(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(titlesOf(device.state().items()), savedTitles(), 10000);
    QCOMPARE(pageRequests(m_server) - before, kPages);
    for (const Json& item : device.state().items()) QCOMPARE(item["revision"].get<int>(), 1);
  }

  // "Item 2" is edited once the first page (which holds it) was read: it comes again on the
  // last page, after "Item 7", and is kept once, in its place, with its new revision and data.
  void itemChangedBetweenPagesIsKeptOnceInItsPlace() {
    SessionDevice device(m_server);
    openVaultWithItems(device, QStringLiteral("editado@example.com"));
    VaultScreenState& state = device.state();
    const Json second = state.items()[1];
    Json edited = second["data"];
    edited["title"] = "Item 2 editado";
    ApiCall edit = editCall(state, second, edited);
    const QString path = QStringLiteral("/vault/items/") + toQString(second["id"].get<std::string>());

    const int before = pageRequests(m_server);
    auto syncing = state.vaultSync().sync();
    QVERIFY(runUntilPageRequests(m_server, before + 2));
    callFromAnotherThread(m_server, *state.token(), path, std::move(edit));
    awaitTask(std::move(syncing));

    QCOMPARE(pageRequests(m_server) - before, kPages);
    std::vector<std::string> expected = savedTitles();
    expected[1] = "Item 2 editado";
    QCOMPARE(titlesOf(state.items()), expected);
    QVERIFY(state.items()[1]["id"] == second["id"]);
    QCOMPARE(state.items()[1]["revision"].get<int>(), 2);
    QVERIFY(state.items()[1]["data"] == edited);
  }

  // A lock while the sync waits for a later page: the page that arrives ends the run, and the
  // locked session gets neither items nor a key back.
  void lockBetweenPagesLeavesTheVaultLocked() {
    SessionDevice device(m_server);
    openVaultWithItems(device, QStringLiteral("trava-paginas@example.com"));
    VaultScreenState& state = device.state();

    const int before = pageRequests(m_server);
    auto syncing = state.vaultSync().sync();
    QVERIFY(runUntilPageRequests(m_server, before + 2));
    state.lock();
    awaitTask(std::move(syncing));

    QVERIFY(pageRequests(m_server) - before < kPages);
    QVERIFY(!state.vaultOpen());
    QVERIFY(!state.rootKey());
    QVERIFY(state.items().empty());
    QVERIFY(!state.workspace());
  }
};

QTEST_GUILESS_MAIN(SyncPagingTest)
#include "tst_sync_paging.moc"
