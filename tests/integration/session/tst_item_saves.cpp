#include <QTest>
#include <QUuid>

#include "await_task.h"
#include "crypto/vault_crypto.h"
#include "session_device.h"

using namespace kd;
using namespace kd::test;

namespace {

const QString kPassword = QStringLiteral("senha de entrada longa");

// Stores an item that no device can read: its envelope is sealed under another key.
QCoro::Task<void> storeUnreadableItem(VaultScreenState& state) {
  VaultCrypto crypto;
  const std::string id = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
  const std::string keyId = (*state.keyring())["key_id"].get<std::string>();
  const GuardedKey otherKey = GuardedKey::random(32);
  Json envelope =
      crypto.encrypt(std::string_view("{}"), otherKey, crypto.itemAAD(toUtf8(*state.userId()), id, keyId, 1));
  ApiCall call =
      postCall(Json{{"id", id}, {"key_id", keyId}, {"envelope", std::move(envelope)}, {"deleted", false}});
  call.extra.emplace_back("Idempotency-Key", QUuid::createUuid().toString(QUuid::WithoutBraces).toUtf8());
  auto storing = state.context().api("/vault/items", std::move(call));
  co_await storing;
}

QCoro::Task<std::size_t> changesOnTheService(VaultScreenState& state) {
  auto reading = state.context().api("/sync/changes?cursor=0");
  const Json page = co_await reading;
  co_return page["changes"].size();
}

}  // namespace

class ItemSavesTest : public QObject {
  Q_OBJECT

  TestServer m_server;

 private slots:
  void initTestCase() { QVERIFY2(m_server.start(), qPrintable(m_server.errorString())); }

  // The upload is stored but the list cannot be refreshed (one item does not decrypt): the save
  // is reported as stored, with the refresh failure, and the service holds it once.
  void aStoredSaveWhoseRefreshFailsIsReportedAsStored() {
    const QString email = QStringLiteral("salvo@example.com");
    QVERIFY(!m_server.addAccount(email, kPassword).isEmpty());
    SessionDevice device(m_server);
    VaultScreenState& state = device.state();
    signIn(device, email, kPassword);
    QVERIFY(state.vaultOpen());
    awaitTask(storeUnreadableItem(state));

    const Json data{{"kind", "login"}, {"title", "Banco"}, {"password", "s3nh@"}};
    const QString notice = device.run([&] { return state.vaultSync().saveItem(data, std::nullopt); });
    QVERIFY2(notice.startsWith(QStringLiteral("O item foi salvo, mas a lista não pôde ser atualizada.")),
             qPrintable(notice));
    QVERIFY(state.messageIsError());
    QCOMPARE(awaitTask(changesOnTheService(state)), std::size_t{2});
  }
};

QTEST_MAIN(ItemSavesTest)
#include "tst_item_saves.moc"
