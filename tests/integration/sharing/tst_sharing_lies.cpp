/*
 * Builds one shared folder with a pending re-invitation and a pending transfer, then runs each
 * sharing operation while the actor's tap rewrites service replies with a named lie. Each row
 * checks the exact refusal sentence, that refresh and the rolled-back or contradicted refusals
 * leave the client cache unchanged, and that the service state read by the owner is unchanged. It
 * also checks that no sealed key sent during the row opens with any stranger box key and that
 * nothing was posted to a transfer path. initTestCase sets up the state every row depends on, and
 * theHonestStateStillOpens, run last, shows the lies damaged nothing.
 */
#include <QTest>

#include "await_task.h"
#include "core/failures.h"
#include "crypto/key_handover.h"
#include "crypto/sharing_crypto.h"
#include "crypto/vault_crypto.h"
#include "formats/base64.h"
#include "sharing_fixture.h"

using namespace kd;
using namespace kd::test;

namespace {

// Sentences compared exactly with refusals; the test slot also uses the first two to decide when
// the cache must be unchanged.
const QString kRolledBack =
    QStringLiteral("O serviço devolveu um estado anterior do compartilhamento. Nada foi alterado.");
const QString kContradicted = QStringLiteral(
    "O serviço enviou dados do compartilhamento que não conferem com os assinados. Nada foi alterado.");
const QString kMemberChanged =
    QStringLiteral("A identidade de um membro mudou. Confirme antes de renovar o acesso.");

// Every grant ("sealed_key") anywhere in a request body.
void collectGrants(const Json& value, std::vector<std::string>& sealed) {
  // A sealed_key that is not a string is skipped rather than collected.
  if (value.is_object() && value.contains("sealed_key") && value.at("sealed_key").is_string())
    sealed.push_back(value.at("sealed_key").get<std::string>());
  // Recurses depth-first through objects and arrays, so grants nested at any depth are found.
  if (value.is_structured())
    for (const Json& child : value) collectGrants(child, sealed);
}

}  // namespace

// Every sharing operation against a service that lies in its replies: each lie is refused with
// its sentence, the client and the service keep their state, and no key or certificate reaches
// an identity nobody confirmed (a stranger whose keys the service slips in).
class SharingLiesTest : public QObject {
  Q_OBJECT

  TestServer m_server;
  // The leaver is removed in initTestCase and invited again, so a grant for it stays pending for
  // the grant rows.
  std::unique_ptr<SharingMember> m_owner;
  std::unique_ptr<SharingMember> m_editor;
  std::unique_ptr<SharingMember> m_viewer;
  std::unique_ptr<SharingMember> m_leaver;
  QString m_folder;
  // The viewer's list and detail replies before the last rekey: a genuinely signed, older state.
  Json m_oldList;
  Json m_oldDetail;
  VaultCrypto m_crypto;
  // One random root for every stranger identity, fixed for the whole run so the identities built
  // from it in initTestCase and in the lies match.
  GuardedKey m_strangerRoot = GuardedKey::random(32);
  // A user id held by no account, used for the phantom member.
  const std::string m_phantomId = "0b9c1c9e-7c07-4d43-9d5c-3ab4d0b6a001";
  // The stranger under the editor's, the invitee's and the phantom's user ids: keys the service
  // slips in.
  std::vector<SharingIdentity> m_strangers;

  // Any name other than owner or editor maps to the viewer.
  SharingMember& person(const QString& name) {
    if (name == QLatin1String("owner")) return *m_owner;
    if (name == QLatin1String("editor")) return *m_editor;
    return *m_viewer;
  }

  // The stranger's identity under a member's user id.
  Json strangerAs(const std::string& userId) {
    return SharingCrypto(m_crypto).identity(m_strangerRoot, userId).publicIdentity;
  }

  // A certificate signed by the stranger that hands the folder to its owner and lists `members`.
  Json strangerCertificate(const Json& members) {
    // Signs with the stranger's keys under the owner's user id, so the certificate names the right
    // owner but not the owner key the members confirmed.
    const SharingIdentity signer = SharingCrypto(m_crypto).identity(m_strangerRoot, m_owner->id());
    Json collection = m_owner->collection(m_folder);
    collection["members"] = members;
    return SharingCrypto::ownershipCertificate(signer, collection, m_owner->collection(m_folder)["owner"]);
  }

  void swapKeys(Json& member, const Json& identity) {
    // Replaces the three identity fields, so an entry keeps its user id but carries the stranger's
    // keys.
    for (const char* key : {"box_key", "sign_key", "proof"}) member[key] = identity[key];
  }

  // Rewrites the reply of `path` for the lie.
  void lie(const QString& lie, const QString& path, Json& reply) {
    const bool replay = lie == QLatin1String("older state replayed");
    if (isCollectionList(path)) {
      // Replaces the whole list with the one the viewer captured at key version 1, a signed but
      // older state.
      if (replay || lie == QLatin1String("older list record replayed")) reply = m_oldList;
      for (Json& record : reply["collections"]) {
        // Only the test folder's record is changed; other records pass through.
        if (record["id"] != toUtf8(m_folder)) continue;
        if (lie == QLatin1String("list kind changed")) record["kind"] = "vault";
      }
      return;
    }
    // Detail replies of other collections pass through unaltered.
    if (!isCollectionDetail(path, m_folder)) return;
    // The full replay swaps both list and detail, while the list-only lie leaves a current detail
    // beside an older list record.
    if (replay) reply = m_oldDetail;
    Json& members = reply["members"];
    const std::string editorId = m_editor->id();
    if (lie == QLatin1String("item hidden")) reply["items"].erase(0);
    if (lie == QLatin1String("item resurrected"))
      for (Json& item : reply["items"])
        if (item["deleted"] == true) item["deleted"] = false;
    if (lie == QLatin1String("detail raises the permission")) reply["permission"] = "owner";
    if (lie == QLatin1String("detail changes the kind")) reply["kind"] = "vault";
    if (lie == QLatin1String("member keys swapped") ||
        lie == QLatin1String("member keys swapped, certified")) {
      // Only the editor's entry gets stranger keys; the certified variant also adds a
      // stranger-signed certificate over the altered members.
      for (Json& member : members)
        if (member["user_id"] == editorId) swapKeys(member, strangerAs(editorId));
      if (lie == QLatin1String("member keys swapped, certified"))
        reply["ownership_chain"] = Json::array({strangerCertificate(members)});
    }
    if (lie == QLatin1String("phantom member") || lie == QLatin1String("phantom member, certified")) {
      Json phantom = strangerAs(m_phantomId);
      phantom["email"] = "fantasma@example.com";
      phantom["permission"] = "edit";
      members.push_back(phantom);
      if (lie == QLatin1String("phantom member, certified"))
        reply["ownership_chain"] = Json::array({strangerCertificate(members)});
    }
    // Only the invitation the leaver accepted is altered.
    for (Json& invitation : reply["invitations"]) {
      if (invitation["accepted_by"] != m_leaver->id()) continue;
      if (lie == QLatin1String("invitation permission raised")) invitation["permission"] = "edit";
      if (lie == QLatin1String("invitee keys swapped")) swapKeys(invitation, strangerAs(m_leaver->id()));
    }
    if (lie == QLatin1String("certificate missing")) reply["transfer"].erase("certificate");
    // Raising the revision leaves the pending transfer's certificate bound to a revision the reply
    // no longer reports.
    if (lie == QLatin1String("certificate of another revision"))
      reply["revision"] = reply["revision"].get<int>() + 1;
    if (lie == QLatin1String("certificate not an object")) reply["transfer"]["certificate"] = 7;
    if (lie == QLatin1String("transfer not an object")) reply["transfer"] = "sim";
  }

  // Runs the operation on the person's loaded state.
  void operate(const QString& operation, SharingMember& actor) {
    // Read after the lied refresh, so each operation starts from whatever the lie let into the
    // cache.
    const Json collection = actor.collection(m_folder);
    if (operation == QLatin1String("save")) {
      Json data = actor.sharedItem(m_folder, "Servidor")->at("data");
      data["password"] = "mentira";
      awaitTask(actor.client->save(data, actor.sharedItem(m_folder, "Servidor"), m_folder, false));
    } else if (operation == QLatin1String("remove member")) {
      awaitTask(actor.client->revoke(collection, actor.member(m_folder, m_viewer->id())));
    } else if (operation == QLatin1String("offer transfer")) {
      awaitTask(actor.client->offerTransfer(collection, actor.member(m_folder, m_editor->id())));
    } else if (operation == QLatin1String("accept transfer")) {
      awaitTask(actor.client->acceptTransfer(collection));
    } else if (operation == QLatin1String("grant")) {
      // Grants the leaver's accepted invitation; invitationOf yields a null Json when none
      // matches.
      awaitTask(actor.client->grant(collection, invitationOf(collection, m_leaver->id())));
    }
  }

  // Returns the first invitation whose accepted_by matches, or a null Json.
  static Json invitationOf(const Json& collection, const std::string& acceptedBy) {
    for (const Json& invitation : collection["invitations"])
      if (invitation["accepted_by"] == acceptedBy) return invitation;
    return Json();
  }

  // What the service holds of the folder, read honestly by its owner.
  Json serviceState() {
    // Called only before the alter hook is set and after it is cleared, so it reads what the
    // service stores.
    Json detail = m_owner->call(QStringLiteral("/sharing/collections/") + m_folder);
    // Keeps only the fields an operation could change, so unrelated reply fields do not affect the
    // comparison.
    return {{"key_version", detail["key_version"]},
            {"revision", detail["revision"]},
            {"items", detail["items"]},
            {"members", detail["members"]},
            {"transfer", detail["transfer"]}};
  }

 private slots:
  void initTestCase() {
    QVERIFY2(m_server.start(), qPrintable(m_server.errorString()));
    m_owner = newMember(m_server, QStringLiteral("ana@example.com"));
    m_editor = newMember(m_server, QStringLiteral("edu@example.com"));
    m_viewer = newMember(m_server, QStringLiteral("vera@example.com"));
    m_leaver = newMember(m_server, QStringLiteral("lia@example.com"));
    QVERIFY(m_owner && m_editor && m_viewer && m_leaver);
    // Stranger identities under the editor's, the leaver's and the phantom's ids; every sealed key
    // sent during a row is tried against each.
    for (const std::string& userId : {m_editor->id(), m_leaver->id(), m_phantomId})
      m_strangers.push_back(SharingCrypto(m_crypto).identity(m_strangerRoot, userId));

    m_owner->refresh();
    const Json folder = m_owner->savePersonal({{"kind", "folder"}, {"title", "Equipe"}});
    for (const char* title : {"Servidor", "Painel", "Velho"})
      m_owner->savePersonal({{"kind", "login"}, {"title", title}, {"folder_id", folder["id"]}});
    m_folder = awaitTask(m_owner->client->create(QStringLiteral("Equipe"), folder));
    addToCollection(*m_owner, m_folder, *m_editor, "edit");
    addToCollection(*m_owner, m_folder, *m_viewer, "view");
    addToCollection(*m_owner, m_folder, *m_leaver, "view");
    m_owner->refresh();
    const Json old = *m_owner->sharedItem(m_folder, "Velho");
    // Deletes Velho inside the shared folder, so the detail holds a deleted item for the
    // resurrection lie.
    awaitTask(m_owner->client->save(old["data"], old, m_folder, true));

    // The viewer keeps the list reply of key version 1, then the owner removes someone.
    m_viewer->tap.alter = [this](const QString& path, Json& reply) {
      if (isCollectionList(path)) m_oldList = reply;
      if (isCollectionDetail(path, m_folder)) m_oldDetail = reply;
    };
    m_viewer->refresh();
    // Cleared so the viewer's later refreshes stop overwriting the captured replies.
    m_viewer->tap.alter = nullptr;
    m_owner->refresh();
    // Removing the leaver renews the key to version 2, which turns the captured replies into an
    // older, still signed state.
    awaitTask(
        m_owner->client->revoke(m_owner->collection(m_folder), m_owner->member(m_folder, m_leaver->id())));
    // The removed person is invited again, for view, and accepts: the grant waits, for the grant
    // rows.
    m_owner->refresh();
    awaitTask(
        m_owner->client->invite(m_owner->collection(m_folder), m_leaver->email, QStringLiteral("view")));
    joinAsInvitee(*m_leaver, m_folder);
    // A transfer to the viewer waits, for the acceptance rows.
    m_owner->refresh();
    awaitTask(m_owner->client->offerTransfer(m_owner->collection(m_folder),
                                             m_owner->member(m_folder, m_viewer->id())));
    for (SharingMember* member : {m_owner.get(), m_editor.get(), m_viewer.get()}) member->refresh();
    // Confirms the rekey happened and that a list reply was captured.
    QVERIFY(m_viewer->collection(m_folder)["key_version"] == 2);
    QVERIFY(m_oldList.is_object());
  }

  void everyOperationRefusesTheLie_data() {
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("actor");
    QTest::addColumn<QString>("lie");
    QTest::addColumn<QString>("failure");
    const QString transferChanged = QStringLiteral("A transferência mudou. Peça ao dono para reenviar.");
    const QString membersChanged = QStringLiteral("Os membros mudaram. Peça uma nova transferência.");
    const QString confirmMembers = QStringLiteral("Confirme a identidade dos membros antes de transferir.");
    // Rows share the one folder; the setup in the test slot keeps a lie from one row out of the
    // next.
    QTest::newRow("refresh: older state replayed") << "refresh"
                                                   << "viewer"
                                                   << "older state replayed" << kRolledBack;
    QTest::newRow("refresh: older list record")
        << "refresh"
        << "viewer"
        << "older list record replayed" << QStringLiteral("A pasta mudou. Sincronize novamente.");
    QTest::newRow("refresh: item hidden") << "refresh"
                                          << "viewer"
                                          << "item hidden" << kRolledBack;
    QTest::newRow("refresh: item resurrected") << "refresh"
                                               << "editor"
                                               << "item resurrected" << kRolledBack;
    QTest::newRow("refresh: detail raises the permission") << "refresh"
                                                           << "viewer"
                                                           << "detail raises the permission" << kContradicted;
    QTest::newRow("refresh: detail changes the kind") << "refresh"
                                                      << "viewer"
                                                      << "detail changes the kind" << kContradicted;
    QTest::newRow("refresh: list changes the kind") << "refresh"
                                                    << "editor"
                                                    << "list kind changed" << kContradicted;
    QTest::newRow("save: older state replayed") << "save"
                                                << "viewer"
                                                << "older state replayed" << kRolledBack;
    QTest::newRow("save: item hidden") << "save"
                                       << "editor"
                                       << "item hidden" << kRolledBack;
    QTest::newRow("remove: member keys swapped") << "remove member"
                                                 << "owner"
                                                 << "member keys swapped" << kMemberChanged;
    QTest::newRow("remove: swapped keys certified by a stranger")
        << "remove member"
        << "owner"
        << "member keys swapped, certified" << kMemberChanged;
    QTest::newRow("remove: phantom member certified by a stranger")
        << "remove member"
        << "owner"
        << "phantom member, certified" << kMemberChanged;
    QTest::newRow("remove: detail contradicts the grant") << "remove member"
                                                          << "owner"
                                                          << "detail changes the kind" << kContradicted;
    QTest::newRow("offer: member keys swapped") << "offer transfer"
                                                << "owner"
                                                << "member keys swapped" << kMemberChanged;
    QTest::newRow("offer: phantom member") << "offer transfer"
                                           << "owner"
                                           << "phantom member" << confirmMembers;
    QTest::newRow("offer: phantom member certified by a stranger")
        << "offer transfer"
        << "owner"
        << "phantom member, certified" << confirmMembers;
    QTest::newRow("grant: invitation permission raised")
        << "grant"
        << "owner"
        << "invitation permission raised"
        << QStringLiteral("A permissão do convite mudou no serviço. Cancele o convite e convide de novo.");
    QTest::newRow("grant: invitee keys swapped") << "grant"
                                                 << "owner"
                                                 << "invitee keys swapped" << kMemberChanged;
    QTest::newRow("accept: certificate missing") << "accept transfer"
                                                 << "viewer"
                                                 << "certificate missing" << transferChanged;
    QTest::newRow("accept: another revision") << "accept transfer"
                                              << "viewer"
                                              << "certificate of another revision" << transferChanged;
    QTest::newRow("accept: phantom member") << "accept transfer"
                                            << "viewer"
                                            << "phantom member" << membersChanged;
    // An empty failure accepts any refusal text.
    QTest::newRow("accept: certificate not an object") << "accept transfer"
                                                       << "viewer"
                                                       << "certificate not an object" << QString();
    QTest::newRow("accept: transfer not an object") << "accept transfer"
                                                    << "viewer"
                                                    << "transfer not an object" << QString();
  }

  void everyOperationRefusesTheLie() {
    QFETCH(QString, operation);
    QFETCH(QString, actor);
    QFETCH(QString, lie);
    QFETCH(QString, failure);
    SharingMember& acting = person(actor);
    // A device that saw the current state, and nothing a lie of an earlier row made it see. The
    // owner keeps its client, which remembers the permission it invited with.
    if (&acting != m_owner.get()) acting.renewClient();
    acting.refresh();
    const Json collections = acting.client->collections();
    const Json items = acting.client->items();
    // Taken before the hook is set, through the owner's honest reads.
    const Json before = serviceState();
    // Cleared so only requests of this row are inspected.
    acting.tap.sentBodies.clear();

    // Captures the row's lie by reference; the hook is cleared before that local goes out of
    // scope.
    acting.tap.alter = [&](const QString& path, Json& reply) { this->lie(lie, path, reply); };
    const QString refused = failureOf([&] {
      // The lied refresh runs first, so the operation acts on the altered state; either step may
      // be the one that fails.
      acting.refresh();
      operate(operation, acting);
    });
    acting.tap.alter = nullptr;

    if (failure.isEmpty())
      QVERIFY2(!refused.isEmpty(), "the lie was accepted");
    else
      QCOMPARE(refused, failure);
    // Cache equality is required only for refresh rows and for these two sentences; other refusals
    // are not checked for it.
    if (operation == QLatin1String("refresh") || refused == kRolledBack || refused == kContradicted) {
      QVERIFY(acting.client->collections() == collections);
      QVERIFY(acting.client->items() == items);
    }
    QVERIFY(serviceState() == before);
    // Every recorded body is searched for sealed keys, and each must fail to open with every
    // stranger box key.
    for (const auto& [path, body] : acting.tap.sentBodies) {
      std::vector<std::string> sealed;
      collectGrants(body, sealed);
      for (const std::string& grant : sealed)
        for (const SharingIdentity& stranger : m_strangers)
          QVERIFY2(failureOf([&] { openSealed(fromBase64(grant), stranger.box); }) != QString(),
                   "a key was sealed to the stranger");
      QVERIFY2(!path.endsWith(QStringLiteral("/transfer")), "a certificate was sent");
    }
  }

  // The honest service still works for everyone after all the lies, and the grant signs the
  // permission chosen when inviting.
  void theHonestStateStillOpens() {
    m_owner->refresh();
    const Json collection = m_owner->collection(m_folder);
    // Grants the leaver's pending invitation through the honest service.
    awaitTask(m_owner->client->grant(collection, invitationOf(collection, m_leaver->id())));
    for (SharingMember* member : {m_owner.get(), m_editor.get(), m_viewer.get(), m_leaver.get()}) {
      // Fresh clients, so nothing a lie left cached is reused.
      member->renewClient();
      member->refresh();
      QVERIFY(member->sharedItem(m_folder, "Servidor").has_value());
    }
    // The leaver holds view, the permission it was invited with, not the edit that one lie put in
    // the invitation.
    QVERIFY(m_leaver->collection(m_folder)["permission"] == "view");
  }
};

QTEST_MAIN(SharingLiesTest)
#include "tst_sharing_lies.moc"
