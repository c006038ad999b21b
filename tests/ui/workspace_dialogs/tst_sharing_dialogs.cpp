/*
 * Drives the sharing dialogs through the dialog stack of the shared test scene and checks what
 * each draws, where keyboard focus lands and what each answers. Each slot builds a model from the
 * samples in sharing_samples.h, passes it to the scene's show or host, then finds controls by
 * object name and acts on them with the mouse or the keyboard. init opens a fresh scene and
 * cleanup closes it, so each row starts with no dialog open. Answers are read through result(),
 * and some slots call model methods directly to check that the model refuses actions the dialog
 * does not offer.
 */
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <optional>

#include "controls/confirm_dialog.h"
#include "core/json.h"
#include "core/json_fields.h"
#include "dialog_scene.h"
#include "sharing_samples.h"
#include "workspace/identity_dialog.h"
#include "workspace/inbox_dialog.h"
#include "workspace/invite_dialog.h"
#include "workspace/members_dialog.h"

using namespace kd;
using namespace Qt::StringLiterals;

namespace {

// Every action control of the people dialog for the sample collection, in reading order.
const QStringList kMemberControls{
    u"membersTransfer"_s,  u"membersAcceptTransfer"_s, u"membersCancelTransfer"_s, u"memberTransfer0"_s,
    u"memberRemove0"_s,    u"memberTransfer1"_s,       u"memberRemove1"_s,         u"memberTransfer2"_s,
    u"memberRemove2"_s,    u"membersDivider"_s,        u"invitationGrant0"_s,      u"invitationCancel0"_s,
    u"invitationGrant1"_s, u"invitationCancel1"_s,     u"membersInvite"_s};

// Builds the map a members-dialog action answers: the action name, plus "value" when a position is
// given. For example, answer(u"remove"_s, 2) gives {action: "remove", value: 2}, and
// answer(u"invite"_s) gives {action: "invite"}.
QVariant answer(const QString& action, std::optional<int> position = std::nullopt) {
  QVariantMap result{{u"action"_s, action}};
  if (position) result.insert(u"value"_s, *position);
  return result;
}

}  // namespace

// The sharing dialogs drawn by the dialog stack from their models: what each shows for whom, and
// what each answers.
class SharingDialogsTest : public QObject, private test::DialogScene {
  Q_OBJECT

 private:
  // A missing object and a hidden one both give false, so rows can list absent controls without
  // crashing.
  bool shown(const QString& name) const {
    QQuickItem* found = item(name);
    return found && found->isVisible();
  }
  // Returns the marker "(missing)" for an absent item, so QCOMPARE reports a readable mismatch
  // instead of dereferencing null.
  QString text(const QString& name) const {
    QQuickItem* found = item(name);
    return found ? found->property("text").toString() : u"(missing)"_s;
  }
  // Gives an empty name when nothing holds active focus, which matches no control name.
  QString focusName() const {
    QQuickItem* focused = m_view->activeFocusItem();
    return focused ? focused->objectName() : QString();
  }
  void press(Qt::Key key) { QTest::keyClick(m_view.get(), key); }
  // Clicks the centre of the named item, mapped into scene coordinates. QVERIFY2 records a failure
  // naming the item and returns when the item is absent.
  void mouseClick(const QString& name) {
    QQuickItem* target = item(name);
    QVERIFY2(target, qPrintable(name));
    QTest::mouseClick(m_view.get(), Qt::LeftButton, {},
                      target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
  }
  // Presses Tab until `name` holds the keyboard; false when a whole round missed it.
  bool tabTo(const QString& name) {
    // The 60-press bound ends the loop with false when the control never takes focus, rather than
    // hanging.
    for (int step = 0; step < 60 && focusName() != name; ++step) press(Qt::Key_Tab);
    return focusName() == name;
  }

 private slots:
  void initTestCase() { test::prepareQuickTests(); }
  void init() { openScene(); }
  void cleanup() { closeScene(); }

  // With a fingerprint, the confirming button waits for the box; Enter does nothing until then.
  void confirmWithFingerprint_data() {
    // One row is a plain confirmation with an empty fingerprint; the other uses the sample
    // fingerprint.
    QTest::addColumn<QString>("fingerprint");
    QTest::newRow("no fingerprint") << QString();
    QTest::newRow("fingerprint") << test::kSampleFingerprint;
  }
  void confirmWithFingerprint() {
    QFETCH(QString, fingerprint);
    auto* question = new ConfirmDialogModel(u"Confirmar proprietário"_s, u"Compare este código."_s,
                                            u"Cancelar"_s, u"Aceitar convite"_s);
    question->setFingerprint(fingerprint);
    // m_model takes the model, and m_shown keeps what the host's show returns for the rest of the
    // row.
    m_model.reset(question);
    m_shown.emplace(m_host->show(question));
    QTRY_VERIFY(dialog("confirmDialog") && dialog("confirmDialog")->property("opened").toBool());
    QCOMPARE(dialog("confirmDialog")->property("width").toInt(), 460);

    // A non-empty fingerprint shows the code and the box, and keeps the confirm button disabled
    // until the box is ticked.
    const bool comparing = !fingerprint.isEmpty();
    QCOMPARE(shown(u"confirmDialogFingerprint"_s), comparing);
    QCOMPARE(shown(u"confirmDialogCompared"_s), comparing);
    QCOMPARE(item(u"confirmDialogConfirm"_s)->isEnabled(), !comparing);
    if (comparing) {
      QCOMPARE(text(u"confirmDialogFingerprint"_s), fingerprint);
      QCOMPARE(text(u"confirmDialogCompared"_s), u"Conferi o código com a pessoa correta."_s);
      QTRY_COMPARE(focusName(), u"confirmDialogCompared"_s);
      // Neither Enter nor a click on the button confirms before the box is ticked.
      press(Qt::Key_Return);
      mouseClick(u"confirmDialogConfirm"_s);
      QTest::qWait(100);
      QVERIFY(!question->isFinished());
      screenshot(u"confirm_fingerprint.png"_s);
      // Space toggles the box because focus is already on it from the earlier QTRY_COMPARE. That
      // sets compared and enables the button.
      press(Qt::Key_Space);
      QVERIFY(question->compared());
      QVERIFY(item(u"confirmDialogConfirm"_s)->isEnabled());
    } else {
      QTRY_COMPARE(focusName(), u"confirmDialogConfirm"_s);
    }
    // Return confirms in both rows: on the focused button without a fingerprint, or from the
    // ticked box with one. Either way the answer is true.
    press(Qt::Key_Return);
    QCOMPARE(result(), QVariant(true));
  }

  void identityShowsTheCodeAndCloses() {
    // The identity dialog answers nothing when closed, checked below as an invalid QVariant.
    show<IdentityDialogModel>("identityDialog", test::kSampleFingerprint);
    QCOMPARE(dialog("identityDialog")->property("width").toInt(), 450);
    QCOMPARE(text(u"identityText"_s),
             u"Compare este código com quem vai compartilhar com você. É o mesmo nos seus aparelhos."_s);
    QCOMPARE(text(u"identityFingerprint"_s), test::kSampleFingerprint);
    QVERIFY(item(u"identityFingerprint"_s)->property("selectByMouse").toBool());
    QTRY_COMPARE(focusName(), u"identityClose"_s);
    press(Qt::Key_Return);
    QCOMPARE(result(), QVariant());
  }

  // The lines and labels of people and invitations, as the owner sees them.
  void membersLinesForTheOwner() {
    // The third argument is the writes flag; true lets the owner manage people and invitations.
    show<MembersDialogModel>("membersDialog", test::sharedVault(), test::kOwnerId, true);
    QCOMPARE(dialog("membersDialog")->property("width").toInt(), 540);
    QCOMPARE(text(u"membersCollection"_s), u"Família Lima"_s);
    QCOMPARE(text(u"membersNote"_s),
             u"Leitura permite visualizar e copiar. Apenas o proprietário administra as pessoas."_s);
    // Each line's email and detail are joined with ": " for comparison. Davi's accepted invitation
    // reads "Aceito · aguardando liberação", while Elisa's pending one reads "Convite enviado".
    const QStringList members{u"ana@example.com: Proprietário"_s, u"bruno@example.com: Pode editar"_s,
                              u"carla.souza@example.com: Somente leitura"_s};
    const QStringList invitations{u"davi@example.com: Aceito · aguardando liberação"_s,
                                  u"elisa@example.com: Convite enviado"_s};
    for (int index = 0; index < members.size(); ++index) {
      const QString line = u"member"_s + QString::number(index);
      QCOMPARE(text(line + u"Email"_s) + u": "_s + text(line + u"Detail"_s), members[index]);
    }
    for (int index = 0; index < invitations.size(); ++index) {
      const QString line = u"invitation"_s + QString::number(index);
      QCOMPARE(text(line + u"Email"_s) + u": "_s + text(line + u"Detail"_s), invitations[index]);
    }
    QVERIFY(!item(u"invitation2"_s));
    QTRY_COMPARE(focusName(), u"membersInvite"_s);
    screenshot(u"members_owner.png"_s);
  }

  // Which actions each person sees, by permission, kind, writes and a pending transfer.
  void membersActions_data() {
    QTest::addColumn<QString>("permission");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("transferTo");
    QTest::addColumn<QString>("ownId");
    QTest::addColumn<bool>("writes");
    QTest::addColumn<QStringList>("expected");

    const QStringList managing{u"memberTransfer1"_s,   u"memberRemove1"_s,     u"memberTransfer2"_s,
                               u"memberRemove2"_s,     u"membersDivider"_s,    u"invitationGrant0"_s,
                               u"invitationCancel0"_s, u"invitationCancel1"_s, u"membersInvite"_s};
    QTest::newRow("owner of a vault, own line without buttons")
        << "owner"
        << "vault" << QString() << test::kOwnerId << true << managing;
    // A collection whose kind is not "vault" drops the transfer buttons but keeps removals,
    // invitations and the invite button.
    QStringList plain = managing;
    plain.removeAll(u"memberTransfer1"_s);
    plain.removeAll(u"memberTransfer2"_s);
    QTest::newRow("owner of a plain collection: no transfer")
        << "owner"
        << "collection" << QString() << test::kOwnerId << true << plain;
    // Without writes, the owner keeps transfers but loses removals, the divider, the invitation
    // buttons and the invite button.
    QTest::newRow("owner without writes: transfer only")
        << "owner"
        << "vault" << QString() << test::kOwnerId << false
        << QStringList{u"memberTransfer1"_s, u"memberTransfer2"_s};
    QTest::newRow("member: no management")
        << "edit"
        << "vault" << QString() << test::kEditorId << true << QStringList{};
    // With a transfer to Bruno pending, the owner sees the notice and its cancel button ahead of
    // the managing controls, but not accept.
    QTest::newRow("owner during a transfer: may cancel it")
        << "owner"
        << "vault" << test::kEditorId << test::kOwnerId << true
        << (QStringList{u"membersTransfer"_s, u"membersCancelTransfer"_s} + managing);
    // Bruno, the addressee with edit permission, sees the notice, accept and cancel, and no
    // management.
    QTest::newRow("addressee of the transfer: accept or cancel")
        << "edit"
        << "vault" << test::kEditorId << test::kEditorId << true
        << QStringList{u"membersTransfer"_s, u"membersAcceptTransfer"_s, u"membersCancelTransfer"_s};
    // Carla, who is neither owner nor addressee, sees the transfer notice alone.
    QTest::newRow("another member during a transfer: the notice only")
        << "view"
        << "vault" << test::kEditorId << u"u-carla"_s << true << QStringList{u"membersTransfer"_s};
  }
  void membersActions() {
    QFETCH(QString, permission);
    QFETCH(QString, kind);
    QFETCH(QString, transferTo);
    QFETCH(QString, ownId);
    QFETCH(bool, writes);
    QFETCH(QStringList, expected);
    // An empty transferTo becomes nullptr, which means no transfer. The temporary QByteArray from
    // toUtf8 lives until sharedVaultAs returns.
    Json collection = test::sharedVaultAs(permission.toUtf8().constData(),
                                          transferTo.isEmpty() ? nullptr : transferTo.toUtf8().constData());
    // Overrides the sample's "vault" kind, so the plain-collection row can be tested.
    collection["kind"] = kind.toStdString();
    show<MembersDialogModel>("membersDialog", collection, ownId, writes);
    QStringList visible;
    // Walking kMemberControls in reading order makes QCOMPARE check the order of the visible
    // controls as well as which ones appear.
    for (const QString& name : kMemberControls) {
      if (shown(name)) visible << name;
    }
    QCOMPARE(visible, expected);
    // Everyone sees every member; only the managing owner sees the invitations.
    QVERIFY(shown(u"member2"_s));
    QCOMPARE(shown(u"invitation0"_s), expected.contains(u"membersInvite"_s));
    // Initial focus goes to the invite button when it is offered, otherwise to the close button.
    QTRY_COMPARE(focusName(), expected.contains(u"membersInvite"_s) ? u"membersInvite"_s : u"membersClose"_s);
  }

  // Each action answers its name and, for one record, the position recordOf() reads back.
  void membersResults_data() {
    QTest::addColumn<bool>("addressee");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QVariant>("expected");
    QTest::addColumn<QString>("record");
    // Positions index the collection's arrays. Transfer 1 and remove 2 are members[1] (Bruno) and
    // members[2] (Carla); grant 0 and cancel 1 are invitations[0] (Davi) and invitations[1]
    // (Elisa). Actions with no position have an empty record.
    QTest::newRow("transfer") << false << "memberTransfer1" << answer(u"transfer"_s, 1)
                              << "bruno@example.com";
    QTest::newRow("remove") << false << "memberRemove2" << answer(u"remove"_s, 2)
                            << "carla.souza@example.com";
    QTest::newRow("grant") << false << "invitationGrant0" << answer(u"grant"_s, 0) << "davi@example.com";
    QTest::newRow("cancel invitation")
        << false << "invitationCancel1" << answer(u"cancel"_s, 1) << "elisa@example.com";
    QTest::newRow("invite") << false << "membersInvite" << answer(u"invite"_s) << "";
    QTest::newRow("cancel transfer") << false << "membersCancelTransfer" << answer(u"cancelTransfer"_s) << "";
    // Accepting needs the addressee, so only this row opens the dialog as Bruno.
    QTest::newRow("accept transfer") << true << "membersAcceptTransfer" << answer(u"acceptTransfer"_s) << "";
    QTest::newRow("close") << false << "membersClose" << QVariant() << "";
  }
  void membersResults() {
    QFETCH(bool, addressee);
    QFETCH(QString, control);
    QFETCH(QVariant, expected);
    QFETCH(QString, record);
    // Every row carries a transfer to Bruno, so the cancel and accept transfer buttons exist.
    const Json collection = test::sharedVaultAs(addressee ? "edit" : "owner", "u-bruno");
    show<MembersDialogModel>("membersDialog", collection, addressee ? test::kEditorId : test::kOwnerId, true);
    click(control);
    const QVariant answered = result();
    QCOMPARE(answered, expected);
    // recordOf maps the answer back to the member or invitation it points at in the same
    // collection; the email confirms which record came back.
    const std::optional<Json> chosen = MembersDialogModel::recordOf(collection, answered);
    QCOMPARE(chosen.has_value(), !record.isEmpty());
    if (chosen) QCOMPARE(qTextOrEmpty(*chosen, "email"), record);
  }

  // The model refuses what the dialog does not offer: own line, a member's view, positions out of range.
  void membersRefuseWhatIsNotOffered() {
    // Writes are off here, so removals and invitation actions are out of reach even for the owner.
    MembersDialogModel owner(test::sharedVault(), test::kOwnerId, false);
    owner.remove(1);         // writes not allowed
    owner.transfer(0);       // the own line
    owner.grant(0);          // invitations are not managed without writes
    // Index 7 is past the three members.
    owner.transfer(7);       // no such member
    owner.acceptTransfer();  // no transfer
    // None of the refused calls finishes the model.
    QVERIFY(!owner.isFinished());
    // A member with writes still cannot invite, remove or cancel invitations.
    MembersDialogModel member(test::sharedVaultAs("edit"), test::kEditorId, true);
    member.invite();
    member.remove(2);
    member.cancelInvitation(0);
    QVERIFY(!member.isFinished());
    // Remove 3 is past the last member index, 2. An invite answer carries no position, so neither
    // call yields a record.
    QVERIFY(!MembersDialogModel::recordOf(test::sharedVault(), answer(u"remove"_s, 3)));
    QVERIFY(!MembersDialogModel::recordOf(test::sharedVault(), answer(u"invite"_s)));
  }

  // Tab reaches every action of every line, in turn, and Enter presses the one it is on; a line
  // far down the scrolled list is brought into view first.
  void membersByKeyboard() {
    // The crowded vault has 15 members, so the list scrolls.
    show<MembersDialogModel>("membersDialog", test::crowdedVault(), test::kOwnerId, true);
    QTRY_COMPARE(focusName(), u"membersInvite"_s);
    QStringList reached;
    // Tabs from the invite button until focus returns to it, collecting each stop in between. The
    // bound of 60 ends a round that never comes back.
    for (int step = 0; step < 60; ++step) {
      press(Qt::Key_Tab);
      if (focusName() == u"membersInvite"_s) break;
      reached << focusName();
    }
    // 14 other members with two buttons, the accepted invitation's two, the other's one, "Fechar".
    QCOMPARE(reached.size(), 14 * 2 + 3 + 1);
    // memberRemove14 belongs to the last added person, at member index 14.
    QVERIFY(reached.contains(u"memberRemove14"_s) && reached.contains(u"invitationGrant0"_s));
    // The owner's own line takes no focus.
    QVERIFY(!reached.contains(u"memberTransfer0"_s));

    QVERIFY(tabTo(u"invitationCancel1"_s));
    QQuickItem* body = item(u"membersBody"_s);
    QQuickItem* last = item(u"invitationCancel1"_s);
    // Maps the button's bottom edge into the body's coordinates. A contentY above zero shows the
    // list has scrolled, and a bottom within the body height (0.5 allows for rounding) shows the
    // button is fully in view.
    const qreal bottom = last->mapToItem(body, QPointF(0, last->height())).y();
    QVERIFY(body->property("contentY").toReal() > 0);
    QVERIFY2(bottom <= body->height() + 0.5, qPrintable(QString::number(bottom)));
    screenshot(u"members_scrolled.png"_s);
    press(Qt::Key_Return);
    QCOMPARE(result(), answer(u"cancel"_s, 1));
  }

  // The form answers the trimmed address and the chosen permission, by button or by Enter.
  void invite_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("chooseEdit");
    QTest::addColumn<QString>("sendBy");
    QTest::addColumn<QVariant>("expected");
    const auto sent = [](const QString& email, const QString& permission) {
      return QVariant(QVariantMap{{u"email"_s, email}, {u"permission"_s, permission}});
    };
    // Surrounding spaces are trimmed from the answer, and view is the preselected permission.
    QTest::newRow("button, view preselected, trimmed")
        << "  davi@example.com " << false << "inviteSend" << sent(u"davi@example.com"_s, u"view"_s);
    QTest::newRow("Enter in the field")
        << "elisa@example.com" << false << "enter" << sent(u"elisa@example.com"_s, u"view"_s);
    QTest::newRow("edit chosen by arrow, Enter on the drop-down")
        << "bruno@example.com" << true << "enter" << sent(u"bruno@example.com"_s, u"edit"_s);
    // The address is not checked; text without "@" is answered as typed.
    QTest::newRow("sent without any check")
        << "sem arroba" << false << "inviteSend" << sent(u"sem arroba"_s, u"view"_s);
    // Cancel answers nothing, even after edit was chosen.
    QTest::newRow("cancel") << "davi@example.com" << true << "inviteCancel" << QVariant();
  }
  void invite() {
    QFETCH(QString, typed);
    QFETCH(bool, chooseEdit);
    QFETCH(QString, sendBy);
    QFETCH(QVariant, expected);
    show<InviteDialogModel>("inviteDialog", test::sharedVault());
    QCOMPARE(dialog("inviteDialog")->property("width").toInt(), 440);
    QCOMPARE(text(u"inviteCollection"_s), u"Família Lima"_s);
    QCOMPARE(item(u"invitePermission"_s)->property("displayText").toString(), u"Somente leitura"_s);
    QTRY_COMPARE(focusName(), u"inviteEmailInput"_s);
    // Each character is sent as one key click, as its Latin-1 code.
    for (const QChar typedChar : typed) QTest::keyClick(m_view.get(), typedChar.toLatin1());
    if (chooseEdit) {
      // Tab moves from the field to the permission drop-down, and Down picks the next option,
      // "Leitura e edição", answered as edit.
      press(Qt::Key_Tab);
      QCOMPARE(focusName(), u"invitePermission"_s);
      press(Qt::Key_Down);
      QCOMPARE(item(u"invitePermission"_s)->property("displayText").toString(), u"Leitura e edição"_s);
      screenshot(u"invite_edit.png"_s);
    }
    if (sendBy == u"enter"_s)
      press(Qt::Key_Return);
    else
      click(sendBy);
    QCOMPARE(result(), expected);
  }

  void invitePressOutsideKeepsTheForm() {
    auto& form = show<InviteDialogModel>("inviteDialog", test::sharedVault());
    // A press near the window's corner, outside the dialog, must leave the form open.
    QTest::mouseClick(m_view.get(), Qt::LeftButton, {}, QPoint(10, 10));
    QTest::qWait(100);
    QVERIFY(!form.isFinished());
    // Escape closes without an answer.
    press(Qt::Key_Escape);
    QCOMPARE(result(), QVariant());
  }

  void inboxEmpty() {
    show<InboxDialogModel>("inboxDialog", Json::array());
    QCOMPARE(dialog("inboxDialog")->property("width").toInt(), 500);
    QVERIFY(shown(u"inboxEmpty"_s));
    QCOMPARE(text(u"inboxEmpty"_s),
             u"Nenhum convite recebido. Use o e-mail da sua conta para receber convites."_s);
    // With no invitations, no line item exists at all.
    QVERIFY(!item(u"inboxLine0"_s));
    QTRY_COMPARE(focusName(), u"inboxClose"_s);
    press(Qt::Key_Return);
    QCOMPARE(result(), QVariant());
  }

  // Received invitations: a pending one, an accepted one (shown, not choosable), another pending.
  void inboxChoosing_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QVariant>("expected");
    QTest::newRow("click the first") << "click0" << QVariant(0);
    QTest::newRow("Down skips the accepted one, Enter") << "down" << QVariant(2);
    QTest::newRow("Down then Up comes back") << "downUp" << QVariant(0);
    QTest::newRow("a click on the accepted one chooses nothing") << "click1" << QVariant();
  }
  void inboxChoosing() {
    QFETCH(QString, how);
    QFETCH(QVariant, expected);
    Json invitations = test::receivedInvitations();
    invitations.push_back(Json{
        {"id", "r3"}, {"owner_email", "marta@example.com"}, {"permission", "view"}, {"state", "pending"}});
    auto& inbox = show<InboxDialogModel>("inboxDialog", invitations);
    QVERIFY(!shown(u"inboxEmpty"_s));
    QCOMPARE(text(u"inboxLine0Email"_s), u"ana@example.com"_s);
    QCOMPARE(text(u"inboxLine0Detail"_s), u"Leitura e edição · Aguardando aceite"_s);
    QCOMPARE(text(u"inboxLine1Email"_s), u"joao.pereira@example.com"_s);
    QCOMPARE(text(u"inboxLine1Detail"_s), u"Somente leitura · Aguardando liberação"_s);
    QCOMPARE(text(u"inboxLine2Detail"_s), u"Somente leitura · Aguardando aceite"_s);
    // Focus starts on the first line, which is pending.
    QTRY_COMPARE(focusName(), u"inboxLine0"_s);

    if (how.startsWith(u"click"_s)) {
      // The last character of how picks the line: "click0" clicks inboxLine0, "click1" clicks
      // inboxLine1.
      mouseClick(u"inboxLine"_s + how.back());
    } else {
      press(Qt::Key_Down);
      QCOMPARE(focusName(), u"inboxLine2"_s);
      if (how == u"downUp"_s) {
        press(Qt::Key_Up);
        QCOMPARE(focusName(), u"inboxLine0"_s);
      }
      press(Qt::Key_Return);
    }
    // In the accepted-line row nothing finishes, and neither does calling choose(1) on the model
    // directly. Escape then closes with no answer, matching the invalid expected value.
    if (!expected.isValid()) {
      QTest::qWait(100);
      QVERIFY(!inbox.isFinished());
      inbox.choose(1);
      QVERIFY(!inbox.isFinished());
      screenshot(u"inbox.png"_s);
      press(Qt::Key_Escape);
    }
    QCOMPARE(result(), expected);
  }
};

QTEST_MAIN(SharingDialogsTest)
#include "tst_sharing_dialogs.moc"
