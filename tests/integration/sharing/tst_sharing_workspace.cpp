#include <QTest>

#include "await_task.h"
#include "controls/confirm_dialog.h"
#include "crypto/sharing_crypto.h"
#include "crypto/vault_crypto.h"
#include "session_device.h"
#include "vault/sharing_client.h"
#include "workspace/inbox_dialog.h"
#include "workspace/invite_dialog.h"
#include "workspace/members_dialog.h"
#include "workspace/vault_workspace.h"

using namespace kd;
using namespace kd::test;

namespace {

const QString kPassword = QStringLiteral("senha de entrada longa");

QStringList rowTitles(VaultWorkspace& workspace) {
  QStringList titles;
  WorkspaceRowsModel* rows = workspace.rows();
  for (int row = 0; row < rows->rowCount(); ++row)
    titles << rows->data(rows->index(row), WorkspaceRowsModel::TitleRole)
                  .toString()
                  .remove(QStringLiteral(" ★"));
  return titles;
}

QStringList collectionTitles(VaultWorkspace& workspace) {
  QStringList titles;
  for (const QVariant& entry : workspace.sidebarCollections())
    titles << entry.toMap().value(QStringLiteral("title")).toString();
  return titles;
}

}  // namespace

// Two people share a folder through the workspace's own controls and dialogs, on the reference
// service: the owner shares and invites, the invitee compares the owner's code and accepts, the
// owner compares the invitee's code and releases access, both edit and see each other's change,
// and removing the invitee takes the folder away from them.
class SharingWorkspaceTest : public QObject {
  Q_OBJECT

  TestServer m_server;

  static VaultWorkspace& workspaceOf(SessionDevice& device) {
    VaultWorkspace* workspace = device.state().workspace();
    if (!workspace) throw std::runtime_error("no workspace");
    return *workspace;
  }

  // Waits until the action started by the last answer began and ended; its failure, if any. (An
  // answered dialog hands over to its action through the event loop.)
  static QString settled(VaultWorkspace& workspace) {
    for (int waited = 0; waited < 2000 && !workspace.busy(); waited += 5) QTest::qWait(5);
    for (int waited = 0; waited < 20000 && workspace.busy(); waited += 10) QTest::qWait(10);
    return workspace.busy() ? QStringLiteral("still busy") : workspace.errorText();
  }

  // Confirms, on the device, another identity under the user id (as one confirmed before that
  // person recovered their account, or one a lying service showed); the saved trust record.
  static Json pinElsewhere(SessionDevice& device, const QString& userId) {
    VaultCrypto crypto;
    const GuardedKey otherRoot = GuardedKey::random(32);
    const Json identity = SharingCrypto(crypto).identity(otherRoot, toUtf8(userId)).publicIdentity;
    const Json data = {{"kind", "trust"},
                       {"title", "Identidade verificada"},
                       {"owner_id", toUtf8(userId)},
                       {"identity", identity}};
    if (!device.run([&] { return device.state().vaultSync().saveItem(data, std::nullopt); }).isEmpty())
      return Json();
    for (const Json& item : device.state().items())
      if (item["data"].value("identity", Json()) == identity) return item;
    return Json();
  }

  static void syncThroughMenu(VaultWorkspace& workspace) {
    workspace.chooseVaultOption(QStringLiteral("sync"));
    QCOMPARE(settled(workspace), QString());
  }

 private slots:
  void initTestCase() { QVERIFY2(m_server.start(), qPrintable(m_server.errorString())); }

  void aFolderIsSharedEditedAndTakenBack() {
    SessionDevice ana(m_server);
    SessionDevice bia(m_server);
    QVERIFY(!accountWithVault(m_server, ana, QStringLiteral("ana@example.com"), kPassword).isEmpty());
    QVERIFY(!accountWithVault(m_server, bia, QStringLiteral("bia@example.com"), kPassword).isEmpty());
    VaultWorkspace& owner = workspaceOf(ana);
    VaultWorkspace& invitee = workspaceOf(bia);
    QCOMPARE(settled(owner), QString());
    QCOMPARE(settled(invitee), QString());

    // The owner files a login in a folder and shares the folder from its menu.
    QCOMPARE(ana.run([&] {
      return ana.state().vaultSync().saveItem(Json{{"kind", "folder"}, {"title", "Família"}}, std::nullopt);
    }),
             QString());
    std::string folderId;
    for (const Json& item : ana.state().items())
      if (item["data"]["title"] == "Família") folderId = item["id"];
    QCOMPARE(ana.run([&] {
      return ana.state().vaultSync().saveItem(
          Json{{"kind", "login"}, {"title", "Streaming"}, {"password", "antiga"}, {"folder_id", folderId}},
          std::nullopt);
    }),
             QString());
    owner.selectScope(toQString(folderId));
    owner.chooseFolderOption(QStringLiteral("share"));
    auto* sharing = ana.waitForDialog<ConfirmDialogModel>();
    QVERIFY(sharing);
    QCOMPARE(sharing->title(), QStringLiteral("Compartilhar pasta"));
    sharing->confirm();
    QCOMPARE(settled(owner), QString());
    QCOMPARE(collectionTitles(owner), QStringList{QStringLiteral("Família")});
    const QString collectionId = owner.selectedScope();
    QCOMPARE(rowTitles(owner).join(u'|'), QStringLiteral("Streaming"));

    // It invites Bia with editing rights.
    owner.chooseFolderOption(QStringLiteral("members"));
    auto* people = ana.waitForDialog<MembersDialogModel>();
    QVERIFY(people);
    people->invite();
    auto* form = ana.waitForDialog<InviteDialogModel>();
    QVERIFY(form);
    form->send(QStringLiteral("bia@example.com"), QStringLiteral("edit"));
    QCOMPARE(settled(owner), QString());

    // Bia finds the invitation, compares Ana's code and accepts; while a different identity of
    // Ana's is confirmed on her side, the acceptance stops and nothing is sent.
    syncThroughMenu(invitee);
    QCOMPARE(invitee.invitationCount(), 1);
    const auto accept = [&] {
      invitee.chooseVaultOption(QStringLiteral("inbox"));
      auto* inbox = bia.waitForDialog<InboxDialogModel>();
      if (!inbox) return QStringLiteral("no inbox");
      inbox->choose(0);
      auto* ownerCode = bia.waitForDialog<ConfirmDialogModel>();
      if (!ownerCode) return QStringLiteral("no code");
      if (ownerCode->fingerprint() != SharingCrypto::fingerprint(owner.sharing()->identity().publicIdentity))
        return QStringLiteral("another code");
      ownerCode->confirm();  // refused until the codes were compared
      if (ownerCode->isFinished()) return QStringLiteral("confirmed without comparing");
      ownerCode->setCompared(true);
      ownerCode->confirm();
      return settled(invitee);
    };
    const Json forgedAna = pinElsewhere(bia, *ana.state().userId());
    QCOMPARE(accept(), QStringLiteral("A identidade mudou. Confirme a recuperação com o proprietário."));
    syncThroughMenu(invitee);
    QCOMPARE(invitee.invitationCount(), 1);
    QCOMPARE(bia.run([&] { return bia.state().vaultSync().saveItem(forgedAna["data"], forgedAna, true); }),
             QString());
    QCOMPARE(accept(), QString());

    // Ana compares Bia's code, sees the permission she chose, and releases access; the same
    // stop as above while another identity of Bia's is confirmed on her side.
    syncThroughMenu(owner);
    const auto release = [&] {
      owner.chooseFolderOption(QStringLiteral("members"));
      auto* people = ana.waitForDialog<MembersDialogModel>();
      if (!people || people->invitations().size() != 1) return QStringLiteral("no invitation");
      people->grant(0);
      auto* inviteeCode = ana.waitForDialog<ConfirmDialogModel>();
      if (!inviteeCode) return QStringLiteral("no code");
      if (inviteeCode->fingerprint() !=
          SharingCrypto::fingerprint(invitee.sharing()->identity().publicIdentity))
        return QStringLiteral("another code");
      if (!inviteeCode->text().endsWith(QStringLiteral("Acesso: Leitura e edição.")))
        return inviteeCode->text();
      inviteeCode->setCompared(true);
      inviteeCode->confirm();
      return settled(owner);
    };
    const Json forgedBia = pinElsewhere(ana, *bia.state().userId());
    QCOMPARE(release(), QStringLiteral("A identidade mudou. Confirme a recuperação antes de liberar."));
    QCOMPARE(ana.run([&] { return ana.state().vaultSync().saveItem(forgedBia["data"], forgedBia, true); }),
             QString());
    QCOMPARE(release(), QString());

    // Bia sees the folder under "Compartilhados" and changes the password.
    syncThroughMenu(invitee);
    QCOMPARE(collectionTitles(invitee), QStringList{QStringLiteral("Família")});
    invitee.selectScope(collectionId);
    QCOMPARE(rowTitles(invitee), QStringList{QStringLiteral("Streaming")});
    Json shared = invitee.sharing()->items()[0];
    Json changed = shared["data"];
    changed["password"] = "nova";
    awaitTask(invitee.persist(changed, shared, std::nullopt, false));

    // Ana sees the change after a refresh, then removes Bia.
    syncThroughMenu(owner);
    QVERIFY(owner.sharing()->items()[0]["data"]["password"] == "nova");
    owner.chooseFolderOption(QStringLiteral("members"));
    people = ana.waitForDialog<MembersDialogModel>();
    QVERIFY(people);
    const QVariantList members = people->members();
    int biaRow = -1;
    for (int row = 0; row < members.size(); ++row)
      if (members[row].toMap().value(QStringLiteral("email")) == QStringLiteral("bia@example.com"))
        biaRow = row;
    QVERIFY(biaRow >= 0);
    people->remove(biaRow);
    auto* removal = ana.waitForDialog<ConfirmDialogModel>();
    QVERIFY(removal);
    QCOMPARE(removal->title(), QStringLiteral("Remover e renovar proteção"));
    removal->confirm();
    QCOMPARE(settled(owner), QString());

    syncThroughMenu(invitee);
    QVERIFY(collectionTitles(invitee).isEmpty());
    invitee.selectScope(QStringLiteral("all"));
    QVERIFY(!rowTitles(invitee).contains(QStringLiteral("Streaming")));
  }
};

QTEST_MAIN(SharingWorkspaceTest)
#include "tst_sharing_workspace.moc"
