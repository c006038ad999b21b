// The owner's changes of who holds the key: granting it to an invitee who accepted, and removing a
// member with a rekey (a new key version for everyone who stays, every item re-encrypted).
#include "server/http/api_router.h"
#include "server/http/http_error.h"
#include "server/http/json_fields.h"
#include "server/service/routes.h"
#include "server/sharing/collections.h"
#include "server/sharing/invitations.h"
#include "server/sharing/shared_items.h"
#include "server/sharing/transfers.h"
#include "server/store/database.h"
#include "server/support/policy.h"

namespace kd::server {
namespace {

const QString kMembersChanged =
    QStringLiteral("As pessoas do compartilhamento mudaram. Sincronize e tente novamente.");

// The accepted invitation becomes a member with the invitation's permission and the grant as sent.
// The body names the key version the grant was made for: after a rekey from another device it
// seals a key nobody uses any more, and is refused.
Json grantAccess(Request& request, const QString& id, const QString& invitationId) {
  const Collection collection = collectionFor(request, id, Role::Owner);
  Json body = request.body();
  const qint64 keyVersion = integerField(body, "key_version");
  body.erase("key_version");
  const Grant grant = checkedGrant(body, "grant");
  requireKeyVersion(collection, keyVersion);
  Database& db = request.db();
  const std::optional<Invitation> invitation = findInvitation(db, id, invitationId);
  if (!invitation)
    throw HttpError(status::kNotFound, QStringLiteral("Convite não encontrado. Sincronize novamente."));
  if (invitation->state != QLatin1String("accepted"))
    throw HttpError(status::kConflict, QStringLiteral("A pessoa ainda não aceitou o convite."));
  storeMember(db, id, invitation->acceptedBy, invitation->permission, collection.keyVersion, grant);
  db.query(QStringLiteral("DELETE FROM collection_invitations WHERE id = ?")).bind(invitationId).exec();
  raiseRevision(db, id);
  return Json::object();
}

// An item of a rekey: the revision the caller read it at and its envelope under the new key.
struct RekeyedItem {
  qint64 revision = 0;
  QString envelope;
};

// {"revision", "envelope"} of one item; 400 naming "items" for anything else (a bare envelope too).
RekeyedItem checkedRekeyedItem(const Json& entry) {
  if (!entry.is_object() || entry.size() != 2) refuseField("items");
  const auto revision = entry.find("revision");
  const auto envelope = entry.find("envelope");
  if (revision == entry.end() || !revision->is_number_integer() || revision->get<qint64>() < 1 ||
      envelope == entry.end())
    refuseField("items");
  return {revision->get<qint64>(), checkedEnvelopeText(*envelope, "items")};
}

// Items keyed by id that name exactly the collection's items, each at the revision the service
// holds: an item saved after the caller read it would otherwise be replaced by the stale one.
std::map<QString, RekeyedItem> checkedRekeyedItems(Database& db, const Json& body,
                                                   const QString& collectionId) {
  const Json& items = objectField(body, "items");
  if (std::cmp_greater(items.size(), policy::kMaxCollectionItems)) refuseField("items");
  std::map<QString, RekeyedItem> rekeyed;
  std::map<QString, qint64> named;
  for (const auto& [itemId, entry] : items.items()) {
    const RekeyedItem item = checkedRekeyedItem(entry);
    named.emplace(toQString(itemId), item.revision);
    rekeyed.emplace(toQString(itemId), item);
  }
  if (named != sharedItemRevisions(db, collectionId))
    throw HttpError(status::kConflict,
                    QStringLiteral("Os itens do compartilhamento mudaram. Sincronize e tente novamente."));
  return rekeyed;
}

// One transaction: the member leaves, the key version rises by one, every remaining member gets
// the grant sent for it, every item is replaced at the revision after the one the caller named,
// and a pending transfer (made for the old members) ends.
Json rekey(Request& request, const QString& id) {
  const Collection collection = collectionFor(request, id, Role::Owner);
  const Json& body = request.body();
  refuseUnknownKeys(body, {"remove_user_id", "revision", "metadata", "grants", "items"});
  const QString removed = textField(body, "remove_user_id", 36);
  if (!isLowerUuid(removed) || removed == collection.ownerId) refuseField("remove_user_id");
  const qint64 revision = integerField(body, "revision");
  const QString metadata = checkedEnvelopeText(objectField(body, "metadata"), "metadata");
  Database& db = request.db();
  requireRevision(collection, revision);
  QStringList remaining = memberIds(db, id);
  if (!remaining.removeOne(removed)) throw HttpError(status::kConflict, kMembersChanged);
  const std::map<QString, Grant> grants = checkedMemberGrants(body, remaining);
  const std::map<QString, RekeyedItem> items = checkedRekeyedItems(db, body, id);

  const qint64 keyVersion = collection.keyVersion + 1;
  db.query(QStringLiteral("DELETE FROM collection_members WHERE collection_id = ? AND account_id = ?"))
      .bind(id)
      .bind(removed)
      .exec();
  db.query(QStringLiteral(
               "UPDATE collections SET key_version = ?, metadata = ?, revision = revision + 1 WHERE id = ?"))
      .bind(keyVersion)
      .bind(metadata)
      .bind(id)
      .exec();
  for (const auto& [userId, grant] : grants)
    db.query(QStringLiteral("UPDATE collection_members SET key_version = ?, sealed_key = ?, signature = ?"
                            " WHERE collection_id = ? AND account_id = ?"))
        .bind(keyVersion)
        .bind(grant.sealedKey)
        .bind(grant.signature)
        .bind(id)
        .bind(userId)
        .exec();
  for (const auto& [itemId, item] : items)
    db.query(QStringLiteral("UPDATE shared_items SET key_version = ?, envelope = ?, revision = ?,"
                            " updated_at = ? WHERE collection_id = ? AND item_id = ?"))
        .bind(keyVersion)
        .bind(item.envelope)
        .bind(item.revision + 1)
        .bind(request.now())
        .bind(id)
        .bind(itemId)
        .exec();
  endTransfer(db, id);
  return {{"key_version", keyVersion}, {"revision", revision + 1}};
}

}  // namespace

void addMemberRoutes(ApiRouter& router) {
  using Method = ApiRouter::Method;
  router.addWithIds(Method::Post, QStringLiteral("/sharing/collections/<arg>/invitations/<arg>/grant"),
                    grantAccess);
  router.addWithId(Method::Post, QStringLiteral("/sharing/collections/<arg>/rekey"), rekey,
                   ApiRouter::Access::Bearer, policy::kMaxCollectionBodyBytes);
}

}  // namespace kd::server
