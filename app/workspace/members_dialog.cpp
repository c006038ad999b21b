/*
 * Works out, from one collection record, which members, invitations and transfer actions this user
 * may see and act on, and encodes the chosen action as a result map. The constructor fixes all
 * flags once, and members() and invitations() expose them as maps. Each action method checks its
 * flag, then finishes through finishWith(). recordOf() maps a result back to its record by the
 * same positions, so a position is meaningful only against the collection the dialog was built
 * from.
 */
#include "members_dialog.h"

#include <QVariantMap>

#include "core/json_fields.h"
#include "workspace/sharing_texts.h"

namespace kd {
namespace {

const QString kActionKey = QStringLiteral("action");
const QString kValueKey = QStringLiteral("value");

// The array under `key`, or an empty one when there is none.
const Json& listOf(const Json& collection, const char* key) {
  // A static empty array lets the function return a reference even when the key is missing or not
  // an array.
  static const Json kEmpty = Json::array();
  const auto found = collection.find(key);
  return found != collection.end() && found->is_array() ? *found : kEmpty;
}

// Whether the row at `position` exists and shows the action `flag` stands for.
template <typename Row>
bool offers(const QList<Row>& rows, int position, bool Row::*flag) {
  // Reading the bool member through the pointer lets one check serve both members and invitations.
  return position >= 0 && position < rows.size() && rows.at(position).*flag;
}

}  // namespace

MembersDialogModel::MembersDialogModel(const Json& collection, const QString& ownUserId, bool writesAllowed,
                                       QObject* parent)
    : DialogModel(QUrl(QStringLiteral("qrc:/Keldora/MembersDialog.qml")), true, parent),
      m_collectionTitle(sharing_texts::collectionTitle(collection)) {
  const bool owner = record::hasText(collection, "permission", "owner");
  const bool vault = record::hasText(collection, "kind", "vault");
  const std::string ownId = toUtf8(ownUserId);
  // Both the invitation rows and the invite action depend on this flag.
  m_managing = owner && writesAllowed;

  const auto transfer = collection.find("transfer");
  if (transfer != collection.end() && transfer->is_object()) {
    // Any transfer object marks a pending transfer. Only its recipient may accept it, while the
    // owner or the recipient may cancel it.
    const bool addressedHere = record::hasText(*transfer, "to_user_id", ownId);
    m_transferPending = true;
    m_acceptTransferShown = addressedHere;
    m_cancelTransferShown = owner || addressedHere;
  }

  for (const Json& member : listOf(collection, "members")) {
    // The owner can act on every member except this user. Transfer also needs a vault collection,
    // and removal also needs writes allowed; for example, an owner of a non-vault collection with
    // writes allowed gets remove but not transfer.
    const bool manageable = owner && !record::hasText(member, "user_id", ownId);
    m_members.append({qTextOrEmpty(member, "email"),
                      sharing_texts::memberPermission(textOrEmpty(member, "permission")), manageable && vault,
                      manageable && writesAllowed});
  }

  // Without managing there are no invitation rows, so grant and cancel find no position in range.
  if (!m_managing) return;
  for (const Json& invitation : listOf(collection, "invitations")) {
    // Only accepted invitations can be granted.
    const bool accepted = record::hasText(invitation, "state", "accepted");
    m_invitations.append(
        {qTextOrEmpty(invitation, "email"),
         accepted ? QStringLiteral("Aceito · aguardando liberação") : QStringLiteral("Convite enviado"),
         accepted});
  }
}

QVariantList MembersDialogModel::members() const {
  QVariantList rows;
  for (const Member& member : m_members) {
    rows.append(QVariantMap{{QStringLiteral("email"), member.email},
                            {QStringLiteral("permission"), member.permission},
                            {QStringLiteral("transferShown"), member.transferShown},
                            {QStringLiteral("removeShown"), member.removeShown}});
  }
  return rows;
}

QVariantList MembersDialogModel::invitations() const {
  QVariantList rows;
  for (const Invitation& invitation : m_invitations) {
    rows.append(QVariantMap{{QStringLiteral("email"), invitation.email},
                            {QStringLiteral("state"), invitation.state},
                            {QStringLiteral("grantShown"), invitation.grantShown}});
  }
  return rows;
}

void MembersDialogModel::transfer(int member) {
  finishWith(transferAction, member, offers(m_members, member, &Member::transferShown));
}

void MembersDialogModel::remove(int member) {
  finishWith(removeAction, member, offers(m_members, member, &Member::removeShown));
}

void MembersDialogModel::grant(int invitation) {
  finishWith(grantAction, invitation, offers(m_invitations, invitation, &Invitation::grantShown));
}

void MembersDialogModel::cancelInvitation(int invitation) {
  // Every invitation shown can be cancelled.
  finishWith(cancelAction, invitation, invitation >= 0 && invitation < m_invitations.size());
}

void MembersDialogModel::acceptTransfer() {
  if (m_acceptTransferShown) finishWith(acceptTransferAction);
}

void MembersDialogModel::cancelTransfer() {
  if (m_cancelTransferShown) finishWith(cancelTransferAction);
}

void MembersDialogModel::invite() {
  if (m_managing) finishWith(inviteAction);
}

void MembersDialogModel::finishWith(const QString& action) {
  finish(QVariantMap{{kActionKey, action}});
}

void MembersDialogModel::finishWith(const QString& action, int position, bool offered) {
  // A position whose action is not offered leaves the dialog open with no result.
  if (offered) finish(QVariantMap{{kActionKey, action}, {kValueKey, position}});
}

std::optional<Json> MembersDialogModel::recordOf(const Json& collection, const QVariant& result) {
  const QVariantMap answer = result.toMap();
  const QString action = answer.value(kActionKey).toString();
  // Actions that name no record, such as invite or acceptTransfer, map to no list and so give
  // nullopt.
  const char* list = action == transferAction || action == removeAction ? "members"
                     : action == grantAction || action == cancelAction  ? "invitations"
                                                                        : nullptr;
  bool isPosition = false;
  // A missing value, or one that does not convert to int, gives nullopt.
  const int position = answer.value(kValueKey).toInt(&isPosition);
  if (!list || !isPosition) return std::nullopt;
  const Json& records = listOf(collection, list);
  // The range is checked against the collection passed here, not against the dialog's rows.
  if (position < 0 || static_cast<std::size_t>(position) >= records.size()) return std::nullopt;
  return records[static_cast<std::size_t>(position)];
}

}  // namespace kd
