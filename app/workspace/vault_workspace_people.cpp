// The workspace's people operations: the members of a collection and what the owner or a member
// does there, invitations sent and received, and the identity comparison before any key moves.
#include <QVariantMap>

#include "controls/confirm_dialog.h"
#include "core/detached_task.h"
#include "core/failures.h"
#include "core/json_fields.h"
#include "crypto/sharing_crypto.h"
#include "identity_dialog.h"
#include "inbox_dialog.h"
#include "invite_dialog.h"
#include "members_dialog.h"
#include "sharing_texts.h"
#include "vault/sharing_client.h"
#include "vault_workspace.h"
#include "workspace_failure_text.h"

namespace kd {
namespace {

// The collection id is read with qTextOrEmpty, so the id "c7" with the suffix "/transfer" gives
// "/sharing/collections/c7/transfer".
QString collectionPath(const Json& collection, const QString& rest = {}) {
  return QStringLiteral("/sharing/collections/") + qTextOrEmpty(collection, "id") + rest;
}

// The identity fields of a record under the given user id.
Json identityOf(const Json& record, const std::string& userId) {
  // The user id comes from the caller, not from the record. The object is what
  // SharingCrypto::fingerprint hashes, so the dialogs and pin see the same fields.
  return {{"user_id", userId},
          {"box_key", textOrEmpty(record, "box_key")},
          {"sign_key", textOrEmpty(record, "sign_key")},
          {"proof", textOrEmpty(record, "proof")}};
}

// Only the method is set; every other ApiCall field keeps its default.
ApiCall deleteCall() {
  ApiCall call;
  call.method = "DELETE";
  return call;
}

}  // namespace

// The dialog model is held in this coroutine frame while dialog() gets its raw pointer, so it
// lives until the answer arrives. The result is true only when ConfirmDialogModel::confirmed
// accepts the answer.
QCoro::Task<bool> VaultWorkspace::confirm(QString title, QString message, QString fingerprint,
                                          QString button) {
  auto question = makeDialog<ConfirmDialogModel>(std::move(title), std::move(message),
                                                 QStringLiteral("Cancelar"), std::move(button));
  question->setFingerprint(std::move(fingerprint));
  auto asking = dialog(question.get());
  const QVariant answer = co_await asking;
  co_return ConfirmDialogModel::confirmed(answer);
}

// Any exception thrown by make becomes the notice text through workspaceFailureText and triggers a
// redraw. The nullopt result tells the caller to return at once.
std::optional<QString> VaultWorkspace::textOrNotice(const std::function<QString()>& make) {
  try {
    return make();
  } catch (...) {
    // What cannot be shown ends the action before anything is asked.
    m_errorText = workspaceFailureText(std::current_exception());
    redraw();
    return std::nullopt;
  }
}

// Shows the fingerprint of the user's own public identity. It shows nothing when the workspace is
// disposed or has no sharing client, and the dialog result is ignored.
QCoro::Task<void> VaultWorkspace::showIdentity() {
  if (m_disposed || !m_sharing) co_return;
  auto view =
      makeDialog<IdentityDialogModel>(SharingCrypto::fingerprint(m_sharing->identity().publicIdentity));
  auto showing = dialog(view.get());
  co_await showing;
}

// Keeps one trust record per user id. The first non-deleted item with kind "trust" and a matching
// owner_id must hold an identity object with the same fingerprint. Otherwise a FormatFailure with
// changedMessage is thrown before anything is saved. The record is then saved, replacing the found
// item or creating one when none exists.
QCoro::Task<void> VaultWorkspace::pin(Json identity, QString changedMessage) {
  // This is a reference into the by-value parameter, which lives in the coroutine frame for the
  // whole call.
  const std::string& userId = textField(identity, "user_id");
  std::optional<Json> found;
  for (const Json& item : *m_inputs.items) {
    if (record::isTrue(item, "deleted")) continue;
    const Json& data = objectOrEmpty(item, "data");
    if (record::hasText(data, "kind", "trust") && record::hasText(data, "owner_id", userId)) {
      found = item;
      break;
    }
  }
  if (found) {
    const Json& data = objectOrEmpty(*found, "data");
    const auto pinned = data.find("identity");
    // A stored trust record without an identity object counts as a changed identity, just like a
    // fingerprint mismatch.
    if (pinned == data.end() || !pinned->is_object() ||
        SharingCrypto::fingerprint(*pinned) != SharingCrypto::fingerprint(identity))
      throw FormatFailure(changedMessage);
  }
  Json data = {
      {"kind", "trust"}, {"title", "Identidade verificada"}, {"owner_id", userId}, {"identity", identity}};
  // Passing the found item updates that record instead of adding a second trust item for the same
  // user.
  auto saving = m_inputs.saveItem(std::move(data), std::move(found), false);
  co_await saving;
}

QCoro::Task<void> VaultWorkspace::members(Json collection) {
  if (m_disposed || !m_sharing) co_return;
  // The workspace can be destroyed while a dialog or request is pending, so self is checked with
  // gone after every await.
  QPointer<VaultWorkspace> self(this);
  auto view = makeDialog<MembersDialogModel>(collection, m_inputs.userId, canWrite());
  auto showing = dialog(view.get());
  const QVariant result = co_await showing;
  // An invalid result means the dialog closed without a choice.
  if (gone(self) || !result.isValid()) co_return;
  const QString action = result.toMap().value(QStringLiteral("action")).toString();
  // This is the member or invitation the action targets. When it is empty, every action that needs
  // it does nothing, both here and in applyMemberAction.
  const std::optional<Json> record = MembersDialogModel::recordOf(collection, result);
  const QString email = record ? qTextOrEmpty(*record, "email") : QString();

  // Inviting runs its own dialog and perform step, so it skips the confirmation and refresh below.
  if (action == MembersDialogModel::inviteAction) {
    auto inviting = invitePerson(std::move(collection));
    co_await inviting;
    co_return;
  }
  // The default of true lets cancelTransferAction and cancelAction run without any confirmation.
  bool go = true;
  if (action == MembersDialogModel::transferAction) {
    auto asking =
        confirm(QStringLiteral("Transferir propriedade"),
                email + QStringLiteral(" receberá o controle após aceitar. Você continuará como editor. "
                                       "Convites pendentes serão cancelados."));
    go = co_await asking;
  } else if (action == MembersDialogModel::acceptTransferAction) {
    auto asking =
        confirm(QStringLiteral("Assumir este cofre"),
                QStringLiteral("Este cofre contará no seu limite de 5. Cada membro manterá o próprio "
                               "desbloqueio."));
    go = co_await asking;
  } else if (action == MembersDialogModel::removeAction) {
    auto asking = confirm(
        QStringLiteral("Remover e renovar proteção"),
        email + QStringLiteral(" perderá o acesso. A chave será renovada para as pessoas restantes. Cópias "
                               "já feitas não podem ser apagadas; troque as senhas dos serviços quando "
                               "necessário."),
        QString(), QStringLiteral("Remover e renovar chave"));
    go = co_await asking;
  } else if (action == MembersDialogModel::grantAction && record) {
    // accepted_by is used as the invitee's user id. applyMemberAction builds the same identity
    // again, so the code compared here is the one that gets pinned.
    const Json invitee = identityOf(*record, textOrEmpty(*record, "accepted_by"));
    const std::optional<QString> print = textOrNotice([&] { return SharingCrypto::fingerprint(invitee); });
    if (!print) co_return;
    const std::optional<QString> permission = textOrNotice(
        [&] { return sharing_texts::invitationPermission(m_sharing->grantPermission(collection, *record)); });
    if (!permission) co_return;
    auto asking =
        confirm(QStringLiteral("Liberar acesso"),
                QStringLiteral("Compare o código com ") + email +
                    QStringLiteral(". A pessoa encontra este código em Minha identidade. Acesso: ") +
                    *permission + QStringLiteral("."),
                *print, QStringLiteral("Liberar acesso cifrado"));
    go = co_await asking;
  }
  if (gone(self) || !go) co_return;
  // The step captures self and copies, not this. It checks self and the sharing client again when
  // it runs.
  auto step = [self, action, collection, record]() -> QCoro::Task<void> {
    if (gone(self) || !self->m_sharing) return nothingToDo();
    return self->applyMemberAction(action, collection, record);
  };
  auto running = perform(std::move(step));
  co_await running;
}

// Runs the chosen action and then refreshes sharing. An unmatched action, or one that needs a
// missing record, returns before the refresh.
QCoro::Task<void> VaultWorkspace::applyMemberAction(QString action, Json collection,
                                                    std::optional<Json> record) {
  QPointer<VaultWorkspace> self(this);
  if (action == MembersDialogModel::transferAction && record) {
    auto offering = m_sharing->offerTransfer(collection, *record);
    co_await offering;
  } else if (action == MembersDialogModel::acceptTransferAction) {
    auto accepting = m_sharing->acceptTransfer(collection);
    co_await accepting;
  } else if (action == MembersDialogModel::cancelTransferAction) {
    // Cancelling a transfer is a DELETE on the collection's "/transfer" path.
    auto cancelling = m_inputs.api(collectionPath(collection, QStringLiteral("/transfer")), deleteCall());
    co_await cancelling;
  } else if (action == MembersDialogModel::removeAction && record) {
    auto removing = m_sharing->revoke(collection, *record);
    co_await removing;
  } else if (action == MembersDialogModel::grantAction && record) {
    // Pinning comes first so a changed identity throws and grant never runs.
    auto pinning = pin(identityOf(*record, textOrEmpty(*record, "accepted_by")),
                       QStringLiteral("A identidade mudou. Confirme a recuperação antes de liberar."));
    co_await pinning;
    if (gone(self)) co_return;
    auto granting = m_sharing->grant(collection, *record);
    co_await granting;
  } else if (action == MembersDialogModel::cancelAction && record) {
    // Cancelling a pending invitation is a DELETE on "/invitations/" plus the record's id under
    // the collection.
    auto cancelling = m_inputs.api(
        collectionPath(collection, QStringLiteral("/invitations/") + qTextOrEmpty(*record, "id")),
        deleteCall());
    co_await cancelling;
  } else {
    co_return;
  }
  if (gone(self)) co_return;
  auto reloading = refreshSharing();
  co_await reloading;
}

QCoro::Task<void> VaultWorkspace::invitePerson(Json collection) {
  if (m_disposed || !m_sharing) co_return;
  QPointer<VaultWorkspace> self(this);
  auto form = makeDialog<InviteDialogModel>(collection);
  auto asking = dialog(form.get());
  const QVariant result = co_await asking;
  if (gone(self) || !result.isValid()) co_return;
  const QVariantMap answer = result.toMap();
  const QString email = answer.value(QStringLiteral("email")).toString();
  const QString permission = answer.value(QStringLiteral("permission")).toString();
  // Email and permission go on exactly as the dialog returned them; nothing here checks them.
  auto step = [self, collection, email, permission]() -> QCoro::Task<void> {
    if (gone(self) || !self->m_sharing) return nothingToDo();
    return self->inviteAndRefresh(collection, email, permission);
  };
  auto running = perform(std::move(step));
  co_await running;
}

QCoro::Task<void> VaultWorkspace::inviteAndRefresh(Json collection, QString email, QString permission) {
  QPointer<VaultWorkspace> self(this);
  auto inviting = m_sharing->invite(std::move(collection), std::move(email), std::move(permission));
  co_await inviting;
  if (gone(self)) co_return;
  auto reloading = refreshSharing();
  co_await reloading;
}

// Lets the user pick a received invitation, compare the owner's fingerprint and accept. The
// invitation list is held locally, so the chosen position indexes the same list the dialog showed.
QCoro::Task<void> VaultWorkspace::showInbox() {
  if (m_disposed || !m_sharing) co_return;
  QPointer<VaultWorkspace> self(this);
  const Json invitations = m_sharing->invitations();
  auto view = makeDialog<InboxDialogModel>(invitations);
  auto showing = dialog(view.get());
  const QVariant result = co_await showing;
  if (gone(self) || !result.isValid()) co_return;
  const int position = result.toInt();
  // std::cmp_greater_equal compares the signed position with the unsigned size without conversion.
  // With 3 invitations, positions 3 and -1 are both ignored.
  if (position < 0 || std::cmp_greater_equal(position, invitations.size())) co_return;
  const Json& invitation = invitations[static_cast<std::size_t>(position)];
  // The owner's identity uses owner_id as the user id.
  const Json owner = identityOf(invitation, textOrEmpty(invitation, "owner_id"));
  const std::optional<QString> print = textOrNotice([&] { return SharingCrypto::fingerprint(owner); });
  if (!print) co_return;
  auto asking = confirm(QStringLiteral("Confirmar proprietário"),
                        QStringLiteral("Compare este código com ") + qTextOrEmpty(invitation, "owner_email") +
                            QStringLiteral(", pelo contato que você já conhece."),
                        *print, QStringLiteral("Aceitar convite"));
  const bool accepted = co_await asking;
  if (gone(self) || !accepted) co_return;
  auto step = [self, invitation, owner]() -> QCoro::Task<void> {
    if (gone(self)) return nothingToDo();
    return self->acceptInvitation(invitation, owner);
  };
  auto running = perform(std::move(step));
  co_await running;
}

// The owner is pinned before answering, so a changed owner identity throws and the invitation is
// never accepted. After the response comes a full refresh, not just refreshSharing.
QCoro::Task<void> VaultWorkspace::acceptInvitation(Json invitation, Json owner) {
  QPointer<VaultWorkspace> self(this);
  auto pinning =
      pin(std::move(owner), QStringLiteral("A identidade mudou. Confirme a recuperação com o proprietário."));
  co_await pinning;
  if (gone(self)) co_return;
  auto responding = m_inputs.api(
      QStringLiteral("/sharing/invitations/") + qTextOrEmpty(invitation, "id") + QStringLiteral("/respond"),
      postCall({{"accept", true}}));
  co_await responding;
  if (gone(self)) co_return;
  auto refreshing = refresh();
  co_await refreshing;
}

}  // namespace kd
