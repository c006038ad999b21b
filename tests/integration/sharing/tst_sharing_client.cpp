/*
 * Integration tests that run one sharing scenario in order against a started TestServer with four
 * SharingMember accounts. The owner moves personal items into shared collections, members read and
 * edit by permission, removing a member renews the key, and ownership passes to the viewer. Later
 * slots check that altered service replies are refused, that damaged items are reported, that
 * racing removals and grants are redone, and what disposal leaves behind. Slots share m_folder and
 * m_race, and each relies on the state the earlier ones left, so QTest's declaration order is
 * required. Replies are altered through each member's tap.alter hook, which each slot resets to
 * nullptr so later refreshes see honest data.
 */
#include <QTest>
#include <set>

#include "await_task.h"
#include "crypto/sharing_crypto.h"
#include "crypto/vault_crypto.h"
#include "sharing_fixture.h"
#include "workspace/vault_workspace.h"

using namespace kd;
using namespace kd::test;

namespace {

// Collects the member names of a JSON object; used to compare the user ids a rekey body carries
// grants for as an unordered set.
std::set<std::string> keysOf(const Json& object) {
  std::set<std::string> keys;
  for (const auto& [key, value] : object.items()) keys.insert(key);
  return keys;
}

// Titles of the items in the person's client cache whose collection field equals the given id,
// returned as a set so order and duplicates do not matter.
std::set<std::string> titlesIn(SharingMember& person, const QString& collectionId) {
  std::set<std::string> titles;
  for (const Json& item : person.client->items())
    if (item["collection"] == toUtf8(collectionId)) titles.insert(item["data"]["title"].get<std::string>());
  return titles;
}

}  // namespace

class SharingClientTest : public QObject {
  Q_OBJECT

  TestServer m_server;
  // Created in initTestCase; the scenario gives them the roles owner, editor, viewer and a fourth
  // account that joins the folder later for view.
  std::unique_ptr<SharingMember> m_owner;
  std::unique_ptr<SharingMember> m_editor;
  std::unique_ptr<SharingMember> m_viewer;
  std::unique_ptr<SharingMember> m_fourth;
  // The shared folder of the scenario; after it, owned by the viewer and reached by the fourth
  // account through the ownership chain.
  QString m_folder;
  // A folder where removals and grants race with other changes.
  QString m_race;

 private slots:
  void initTestCase() {
    // Every later slot dereferences these members, so a failed start or registration stops the run
    // here.
    QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
    m_owner = newMember(m_server, QStringLiteral("ana@example.com"));
    m_editor = newMember(m_server, QStringLiteral("edu@example.com"));
    m_viewer = newMember(m_server, QStringLiteral("vera@example.com"));
    m_fourth = newMember(m_server, QStringLiteral("quim@example.com"));
    QVERIFY(m_owner && m_editor && m_viewer && m_fourth);
  }

  void theWorkspaceHoldsTheSameIdentity() {
    VaultWorkspace* workspace = m_owner->state().workspace();
    QVERIFY(workspace && workspace->sharing());
    QVERIFY(workspace->sharing()->identity().publicIdentity == m_owner->identity());
  }

  void sharingMovesPersonalItems() {
    SharingMember& owner = *m_owner;
    owner.refresh();  // publishes the identity, as the workspace does at start
    const Json folder = owner.savePersonal({{"kind", "folder"}, {"title", "Projetos"}});
    const std::string folderId = folder["id"];
    for (const char* title : {"Servidor", "Painel", "Antigo"})
      owner.savePersonal({{"kind", "login"}, {"title", title}, {"password", "p"}, {"folder_id", folderId}});
    // Saves Antigo again with the deleted flag, so sharing the folder must leave it behind with no
    // moved_to mark.
    owner.savePersonal(owner.personal("Antigo")->at("data"), owner.personal("Antigo"), true);
    const Json email = owner.savePersonal({{"kind", "login"}, {"title", "Email"}, {"folder_id", folderId}});
    // Clears folder_id, taking Email out of the folder and giving it a second revision before it
    // is shared alone; sharing it adds the third revision checked below.
    owner.savePersonal({{"kind", "login"}, {"title", "Email"}, {"folder_id", ""}}, email);

    m_folder = awaitTask(owner.client->create(QStringLiteral("Projetos"), folder));
    // Shares the Email item on its own, which yields a collection of kind item rather than folder.
    const QString single = awaitTask(owner.client->create(QStringLiteral("Email"), owner.personal("Email")));
    // Syncs the vault so the personal cache reflects the moved_to marks before the checks read
    // personal items.
    awaitTask(owner.state().vaultSync().sync());

    for (const char* moved : {"Projetos", "Servidor", "Painel"})
      QVERIFY2(owner.personal(moved)->at("data")["moved_to"] == toUtf8(m_folder), moved);
    const Json archivedEmail = *owner.personal("Email");
    QVERIFY(archivedEmail["data"]["moved_to"] == toUtf8(single));
    QVERIFY(archivedEmail["revision"] == 3);
    QVERIFY(!owner.personal("Antigo")->at("data").contains("moved_to"));
    QVERIFY(owner.personal("Antigo")->at("deleted") == true);

    owner.refresh();
    QVERIFY(owner.collection(m_folder)["kind"] == "folder");
    QVERIFY(owner.collection(m_folder)["data"]["title"] == "Projetos");
    QVERIFY((titlesIn(owner, m_folder) == std::set<std::string>{"Servidor", "Painel"}));
    // The shared copy loses its folder_id, since the folder itself became the collection.
    QVERIFY(owner.sharedItem(m_folder, "Servidor")->at("data")["folder_id"] == "");
    QVERIFY(owner.collection(single)["kind"] == "item");
    // The single shared item keeps the id of its personal original.
    QVERIFY(owner.sharedItem(single, "Email")->at("id") == archivedEmail["id"]);
  }

  void membersReadAndEditByPermission() {
    addToCollection(*m_owner, m_folder, *m_editor, "edit");
    addToCollection(*m_owner, m_folder, *m_viewer, "view");
    m_editor->refresh();
    m_viewer->refresh();
    QVERIFY(m_editor->collection(m_folder)["permission"] == "edit");
    QVERIFY(m_viewer->collection(m_folder)["permission"] == "view");
    QVERIFY((titlesIn(*m_viewer, m_folder) == std::set<std::string>{"Servidor", "Painel"}));

    Json changed = m_editor->sharedItem(m_folder, "Servidor")->at("data");
    changed["password"] = "trocada";
    // The editor's save is accepted, and the viewer sees the new password after refreshing.
    awaitTask(m_editor->client->save(changed, m_editor->sharedItem(m_folder, "Servidor"), m_folder, false));
    m_viewer->refresh();
    QVERIFY(m_viewer->sharedItem(m_folder, "Servidor")->at("data")["password"] == "trocada");

    changed["password"] = "do leitor";
    // The viewer's save with view permission must fail; failureOf returns the failure text, so
    // non-empty means refused, and the owner still reads the editor's value.
    const QString refused = failureOf([&] {
      awaitTask(m_viewer->client->save(changed, m_viewer->sharedItem(m_folder, "Servidor"), m_folder, false));
    });
    QVERIFY(!refused.isEmpty());
    m_owner->refresh();
    QVERIFY(m_owner->sharedItem(m_folder, "Servidor")->at("data")["password"] == "trocada");
  }

  void removingAMemberRenewsTheKey() {
    SharingMember& owner = *m_owner;
    const Json before = owner.collection(m_folder);
    // Revoking the editor makes the client post a rekey, whose body the tap records under the
    // collection's rekey path.
    awaitTask(owner.client->revoke(before, owner.member(m_folder, m_editor->id())));
    const Json rekey =
        owner.tap.sentBodies[QStringLiteral("/sharing/collections/") + m_folder + QStringLiteral("/rekey")];
    // Grants go only to the two remaining members, and both shared logins are re-sealed under the
    // new key.
    QVERIFY((keysOf(rekey["grants"]) == std::set<std::string>{owner.id(), m_viewer->id()}));
    QCOMPARE(rekey["items"].size(), std::size_t{2});

    owner.refresh();
    // The removal renews the key by exactly one version, for example from 1 to 2.
    QVERIFY(owner.collection(m_folder)["key_version"] == before["key_version"].get<int>() + 1);
    Json added = {{"kind", "note"}, {"title", "Depois"}, {"notes", "só para quem ficou"}};
    awaitTask(owner.client->save(added, std::nullopt, m_folder, false));
    m_viewer->refresh();
    QVERIFY(m_viewer->sharedItem(m_folder, "Depois").has_value());
    m_editor->refresh();
    // The removed editor no longer lists the collection, and a direct request for its detail
    // fails.
    QVERIFY(m_editor->collection(m_folder).is_null());
    QVERIFY(
        !failureOf([&] { m_editor->call(QStringLiteral("/sharing/collections/") + m_folder); }).isEmpty());
  }

  void ownershipPassesThroughACertificate() {
    addToCollection(*m_owner, m_folder, *m_fourth, "view");
    m_owner->refresh();
    const Json collection = m_owner->collection(m_folder);
    const int keyVersion = collection["key_version"];
    // Offers the folder to the viewer; the viewer must refresh to see the offer before accepting
    // it.
    awaitTask(m_owner->client->offerTransfer(collection, m_owner->member(m_folder, m_viewer->id())));

    m_viewer->refresh();
    awaitTask(m_viewer->client->acceptTransfer(m_viewer->collection(m_folder)));
    m_viewer->refresh();
    m_owner->refresh();
    QVERIFY(m_viewer->collection(m_folder)["permission"] == "owner");
    QVERIFY(m_owner->collection(m_folder)["permission"] == "edit");
    // A handover keeps the key version, unlike a removal.
    QVERIFY(m_owner->collection(m_folder)["key_version"] == keyVersion);

    // The fourth person confirmed only the first owner and follows the chain to the new one.
    m_fourth->refresh();
    QVERIFY(m_fourth->collection(m_folder)["owner_id"] == m_viewer->id());
    QVERIFY(m_fourth->sharedItem(m_folder, "Depois").has_value());
  }

  // Each row pairs a lie applied to refresh replies with the exact sentence expected; an empty
  // failure only requires some refusal.
  void aLyingServiceChangesNothing_data() {
    QTest::addColumn<QString>("lie");
    QTest::addColumn<QString>("failure");
    const QString confirm =
        QStringLiteral("Confirme a identidade do proprietário no convite antes de abrir o compartilhamento.");
    const QString badGrant = QStringLiteral("Assinatura de compartilhamento inválida.");
    QTest::newRow("owner identity swapped") << "owner swapped" << confirm;
    QTest::newRow("grant signature flipped") << "signature" << badGrant;
    QTest::newRow("grant permission raised") << "permission" << badGrant;
    QTest::newRow("grant for another key version") << "key version" << badGrant;
    QTest::newRow("chain link missing") << "no chain" << confirm;
    QTest::newRow("chain re-signed by a stranger")
        << "chain signature" << QStringLiteral("Transferência de propriedade inválida.");
    QTest::newRow("detail of another key version")
        << "detail version" << QStringLiteral("A pasta mudou. Sincronize novamente.");
    QTest::newRow("owner box key of 31 bytes")
        << "short box key" << QStringLiteral("Identidade criptográfica inválida.");
    QTest::newRow("owner proof not Base64") << "proof text" << QString();
    QTest::newRow("metadata not an envelope") << "metadata" << QString();
    QTest::newRow("certificate stored as broken text") << "chain text" << QString();
    QTest::newRow("collections not a list") << "collections" << QString();
    QTest::newRow("items not a list") << "items" << QString();
    QTest::newRow("invitations not a list") << "invitations" << QString();
  }

  void aLyingServiceChangesNothing() {
    QFETCH(QString, lie);
    QFETCH(QString, failure);
    SharingMember& person = *m_fourth;
    person.refresh();
    // Honest cache snapshot, compared at the end to show a refused refresh changed nothing.
    const Json collections = person.client->collections();
    const Json items = person.client->items();
    QVERIFY(!collections.empty());

    VaultCrypto crypto;
    const GuardedKey strangerRoot = GuardedKey::random(32);
    // A stranger built from a fresh random root under the viewer's user id, the folder's owner
    // after the transfer, so only its keys differ from those the fourth account follows.
    const Json stranger = SharingCrypto(crypto).identity(strangerRoot, m_viewer->id()).publicIdentity;
    person.tap.alter = [&](const QString& path, Json& reply) {
      if (lie == QLatin1String("invitations") && path.endsWith(QStringLiteral("/invitations")))
        reply["invitations"] = "nenhum";
      if (isCollectionList(path)) {
        // Only the first collection record is rewritten; the non-empty check above guarantees it
        // exists.
        Json& record = reply["collections"][0];
        if (lie == QLatin1String("owner swapped")) {
          record["owner_box_key"] = stranger["box_key"];
          record["owner_sign_key"] = stranger["sign_key"];
          record["owner_proof"] = stranger["proof"];
        }
        if (lie == QLatin1String("signature")) {
          std::string signature = record["signature"];
          // Flips one character, A to B and anything else to A, so the signature always differs.
          signature[5] = signature[5] == 'A' ? 'B' : 'A';
          record["signature"] = signature;
        }
        if (lie == QLatin1String("permission")) record["permission"] = "edit";
        if (lie == QLatin1String("key version")) record["key_version"] = record["key_version"].get<int>() + 1;
        if (lie == QLatin1String("no chain")) record.erase("ownership_chain");
        if (lie == QLatin1String("chain signature"))
          record["ownership_chain"][0]["signature"] = record["signature"];
        if (lie == QLatin1String("chain text")) record["ownership_chain"][0] = "{\"payload\":";
        if (lie == QLatin1String("short box key"))
          record["owner_box_key"] = "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA==";
        if (lie == QLatin1String("proof text")) record["owner_proof"] = "não é base64";
        if (lie == QLatin1String("metadata")) record["metadata"] = "texto";
        if (lie == QLatin1String("collections")) reply["collections"] = Json::object();
      } else if (isCollectionDetail(path)) {
        if (lie == QLatin1String("key version") || lie == QLatin1String("detail version"))
          reply["key_version"] =
              reply["key_version"].get<int>() + (lie == QLatin1String("detail version") ? 1 : 1);
        if (lie == QLatin1String("items")) reply["items"] = Json::object();
      }
    };
    // Runs the refresh under the lie and captures its failure text instead of failing the test.
    const QString refused = failureOf([&] { person.refresh(); });
    // Cleared before any check that could return early, so later slots refresh honestly.
    person.tap.alter = nullptr;
    if (failure.isEmpty())
      QVERIFY(!refused.isEmpty());
    else
      QCOMPARE(refused, failure);
    QVERIFY(person.client->collections() == collections);
    QVERIFY(person.client->items() == items);
  }

  // An item whose envelope does not open is left out and named; the others stay readable.
  void aDamagedItemLeavesTheOthers() {
    SharingMember& person = *m_fourth;
    person.tap.alter = [](const QString& path, Json& reply) {
      // Copies the second item's envelope over the first, so only the first stops opening; needs
      // at least two items.
      if (isCollectionDetail(path) && reply["items"].size() > 1)
        reply["items"][0]["envelope"] = reply["items"][1]["envelope"];
    };
    person.refresh();
    person.tap.alter = nullptr;
    QCOMPARE(person.client->unreadableIds().size(), 1);
    // The readable titles are one fewer than the items the collection lists.
    QCOMPARE(titlesIn(person, m_folder).size() + 1, person.collection(m_folder)["items"].size());
    // An honest refresh clears the unreadable list.
    person.refresh();
    QVERIFY(person.client->unreadableIds().isEmpty());
  }

  // The owner's removal was prepared before an editor's save reached the service: the service
  // refuses the stale rekey, the client reads again and removes the member with the saved item.
  void aRemovalRacingASaveLosesNothing() {
    SharingMember& owner = *m_owner;
    const Json folder = owner.savePersonal({{"kind", "folder"}, {"title", "Corrida"}});
    owner.savePersonal(
        {{"kind", "login"}, {"title", "Roteador"}, {"password", "antiga"}, {"folder_id", folder["id"]}});
    m_race = awaitTask(owner.client->create(QStringLiteral("Corrida"), folder));
    addToCollection(owner, m_race, *m_editor, "edit");
    addToCollection(owner, m_race, *m_fourth, "view");
    owner.refresh();
    m_editor->refresh();

    Json changed = m_editor->sharedItem(m_race, "Roteador")->at("data");
    changed["password"] = "nova";
    awaitTask(m_editor->client->save(changed, m_editor->sharedItem(m_race, "Roteador"), m_race, false));
    // owner.collection still holds the state read before the editor's save, so the rekey it
    // prepares is stale; the refusal and retry must keep the saved password.
    awaitTask(owner.client->revoke(owner.collection(m_race), owner.member(m_race, m_fourth->id())));

    for (SharingMember* member : {m_owner.get(), m_editor.get()}) {
      member->refresh();
      // One renewal after creation leaves key version 2 for both remaining members.
      QVERIFY(member->collection(m_race)["key_version"] == 2);
      QVERIFY(member->sharedItem(m_race, "Roteador")->at("data")["password"] == "nova");
      QVERIFY(member->client->unreadableIds().isEmpty());
    }
  }

  // A grant made under a key another device of the owner renewed meanwhile is made again under
  // the new key, so that the invitee can open it.
  void aGrantAfterAnotherDevicesRekeyIsMadeAgain() {
    SharingMember& owner = *m_owner;
    owner.refresh();
    awaitTask(owner.client->invite(owner.collection(m_race), m_fourth->email, QStringLiteral("view")));
    joinAsInvitee(*m_fourth, m_race);
    owner.refresh();
    // Read before the other device renews the key, so this state and its invitation belong to the
    // older key version.
    const Json stale = owner.collection(m_race);
    Json invitation;
    for (const Json& sent : stale["invitations"])
      if (sent["accepted_by"] == m_fourth->id()) invitation = sent;

    // A second client of the same owner removes the editor, renewing the race folder's key to
    // version 3.
    const std::unique_ptr<SharingClient> otherDevice = owner.newClient();
    awaitTask(otherDevice->refresh(true));
    awaitTask(
        otherDevice->revoke(*otherDevice->collection(toUtf8(m_race)), owner.member(m_race, m_editor->id())));
    // The grant uses the stale state; the version 3 checked below shows it was made again under
    // the renewed key.
    awaitTask(owner.client->grant(stale, invitation));

    m_fourth->refresh();
    QVERIFY(m_fourth->collection(m_race)["key_version"] == 3);
    QVERIFY(m_fourth->collection(m_race)["permission"] == "view");
    QVERIFY(m_fourth->sharedItem(m_race, "Roteador").has_value());
  }

  void aDisposedClientDropsItsRefresh() {
    // dispose runs while the refresh is still pending; awaiting it afterwards must leave no
    // collections and no signing secret held.
    auto refreshing = m_fourth->client->refresh(true);
    m_fourth->client->dispose();
    awaitTask(std::move(refreshing));
    QVERIFY(m_fourth->client->collections().empty());
    QVERIFY(!m_fourth->client->identity().signSecretKey.holdsKey());
  }
};

QTEST_MAIN(SharingClientTest)
#include "tst_sharing_client.moc"
