#include <QTest>

#include "await_task.h"
#include "controls/confirm_dialog.h"
#include "crypto/sharing_crypto.h"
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

    // Bia finds the invitation, compares Ana's code and accepts.
    syncThroughMenu(invitee);
    QCOMPARE(invitee.invitationCount(), 1);
    invitee.chooseVaultOption(QStringLiteral("inbox"));
    auto* inbox = bia.waitForDialog<InboxDialogModel>();
    QVERIFY(inbox);
    inbox->choose(0);
    auto* ownerCode = bia.waitForDialog<ConfirmDialogModel>();
    QVERIFY(ownerCode);
    QCOMPARE(ownerCode->fingerprint(),
             SharingCrypto::fingerprint(owner.sharing()->identity().publicIdentity));
    ownerCode->confirm();  // refused until the codes were compared
    QVERIFY(!ownerCode->isFinished());
    ownerCode->setCompared(true);
    ownerCode->confirm();
    QCOMPARE(settled(invitee), QString());

    // Ana compares Bia's code and releases access.
    syncThroughMenu(owner);
    owner.chooseFolderOption(QStringLiteral("members"));
    people = ana.waitForDialog<MembersDialogModel>();
    QVERIFY(people);
    QCOMPARE(people->invitations().size(), 1);
    people->grant(0);
    auto* inviteeCode = ana.waitForDialog<ConfirmDialogModel>();
    QVERIFY(inviteeCode);
    QCOMPARE(inviteeCode->fingerprint(),
             SharingCrypto::fingerprint(invitee.sharing()->identity().publicIdentity));
    inviteeCode->setCompared(true);
    inviteeCode->confirm();
    QCOMPARE(settled(owner), QString());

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
