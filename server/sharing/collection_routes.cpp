// Collections: the caller's list, one collection's detail, creating one (moving personal items
// into it in the same transaction) and renaming one.
#include <QSet>
#include <vector>

#include "server/http/api_router.h"
#include "server/http/http_error.h"
#include "server/http/json_fields.h"
#include "server/service/routes.h"
#include "server/sharing/collections.h"
#include "server/sharing/identities.h"
#include "server/sharing/invitations.h"
#include "server/sharing/shared_items.h"
#include "server/sharing/transfers.h"
#include "server/store/database.h"
#include "server/support/policy.h"
#include "server/vault/items.h"
#include "server/vault/keyrings.h"

namespace kd::server {
namespace {

// An item to place in the new collection: its id and its checked envelope, held as JSON text.
struct NewItem {
  QString id;
  QString envelope;
};

// A personal item archived as moved: the revision it has now and its envelope for the next one.
struct SourceDeletion {
  QString id;
  qint64 revision = 0;
  QString envelope;
};

// The entries of an array field, each an object with exactly `keys` and a lower-case UUID "id"
// that no other entry repeats; at most `limit` of them.
const Json& checkedEntries(const Json& body, const char* field, std::initializer_list<const char*> keys,
                           int limit) {
  const auto found = body.find(field);
  // A missing field, a value that is not an array and an array longer than `limit` all get the
  // same refusal.
  if (found == body.end() || !found->is_array() || std::cmp_greater(found->size(), limit)) refuseField(field);
  QSet<QString> ids;
  for (const Json& entry : *found) {
    if (!entry.is_object()) refuseField(field);
    refuseUnknownKeys(entry, keys);
    const QString id = textField(entry, "id", 36);
    // The 36-character limit matches the length of a UUID. A second entry with the same id is
    // refused.
    if (!isLowerUuid(id) || ids.contains(id)) refuseField(field);
    ids.insert(id);
  }
  // Returns a reference into `body`, so the request body must outlive every use of the result.
  return *found;
}

std::vector<NewItem> checkedNewItems(const Json& body) {
  std::vector<NewItem> items;
  for (const Json& entry : checkedEntries(body, "items", {"id", "envelope"}, policy::kMaxCollectionItems))
    items.push_back({textField(entry, "id"), checkedEnvelopeText(objectField(entry, "envelope"), "items")});
  return items;
}

std::vector<SourceDeletion> checkedSourceDeletions(const Json& body) {
  std::vector<SourceDeletion> deletions;
  for (const Json& entry : checkedEntries(body, "source_deletions", {"id", "revision", "envelope"},
                                          policy::kMaxCollectionItems)) {
    const qint64 revision = integerField(entry, "revision");
    // Only revisions of 1 or more are accepted, so 0 and negative values are refused.
    if (revision < 1) refuseField("source_deletions");
    deletions.push_back({textField(entry, "id"), revision,
                         checkedEnvelopeText(objectField(entry, "envelope"), "source_deletions")});
  }
  return deletions;
}

// Archives the personal items as the caller sent them: each must still be at the revision it was
// read at; it is stored at the next revision, deleted, in the account's current vault key.
void archivePersonalItems(Request& request, const std::vector<SourceDeletion>& deletions) {
  // Returns before the key lookup, so a collection created without source deletions does not need
  // a personal vault.
  if (deletions.empty()) return;
  const QString keyId = storedKeys(request.db(), request.accountId()).keyId;
  if (keyId.isEmpty())
    throw HttpError(status::kConflict,
                    QStringLiteral("Esta conta ainda não tem um cofre. Sincronize o cofre."));
  for (const SourceDeletion& deletion : deletions) {
    // Each item must still be at the revision the client read. For example, a client that read
    // revision 4 while the store now holds 5 gets this conflict.
    if (itemRevision(request.db(), request.accountId(), deletion.id) != deletion.revision)
      throw HttpError(
          status::kConflict,
          QStringLiteral(
              "Um dos itens foi alterado em outro aparelho. Sincronize o cofre e tente novamente."));
    // A client that sent revision 4 has the item stored at revision 5, with the deleted flag set,
    // under the account's current key id.
    storeItem(request, deletion.id, deletion.revision + 1, keyId, deletion.envelope, true);
  }
}

Json list(Request& request) {
  // An empty collection id makes `collectionRecords` return every collection the caller belongs
  // to.
  return {{"collections", collectionRecords(request.db(), request.accountId())}};
}

Json detail(Request& request, const QString& id) {
  // Requires only membership. A non-member, or a malformed id, gets 404 from `collectionFor`.
  const Collection collection = collectionFor(request, id, Role::Member);
  Database& db = request.db();
  // `at(0)` can rely on a row being present, because `collectionFor` has just confirmed the
  // caller's membership row.
  Json record = collectionRecords(db, request.accountId(), id).at(0);
  record["members"] = memberRecords(db, id);
  record["invitations"] =
      collection.permission == QLatin1String("owner") ? sentInvitations(db, id) : Json::array();
  record["transfer"] = transferRecord(db, id);
  record["items"] = sharedItemRecords(db, id);
  return record;
}

Json create(Request& request) {
  const Json& body = request.body();
  // The whole body is validated before the first database write.
  refuseUnknownKeys(body, {"id", "kind", "metadata", "grant", "items", "source_deletions"});
  const QString id = textField(body, "id", 36);
  if (!isLowerUuid(id)) refuseField("id");
  const QString kind = textField(body, "kind", 16);
  if (kind != QLatin1String("folder") && kind != QLatin1String("item") && kind != QLatin1String("vault"))
    refuseField("kind");
  const QString metadata = checkedEnvelopeText(objectField(body, "metadata"), "metadata");
  const Grant grant = checkedGrant(objectField(body, "grant"), "grant");
  const std::vector<NewItem> items = checkedNewItems(body);
  const std::vector<SourceDeletion> deletions = checkedSourceDeletions(body);

  Database& db = request.db();
  const QString& accountId = request.accountId();
  requirePublishedIdentity(db, accountId);
  SqlQuery existing = db.query(QStringLiteral("SELECT 1 FROM collections WHERE id = ?"));
  existing.bind(id).exec();
  // A collection id that is already taken is a conflict, whoever owns it.
  if (existing.next())
    throw HttpError(status::kConflict,
                    QStringLiteral("Já existe um compartilhamento com este identificador."));
  // The vault limit applies only to collections of kind "vault".
  if (kind == QLatin1String("vault")) requireRoomForVault(db, accountId);
  // A new collection starts at key version 1 and revision 1, with an empty ownership chain.
  db.query(QStringLiteral("INSERT INTO collections (id, kind, owner_id, key_version, revision, metadata,"
                          " ownership_chain, created_at) VALUES (?, ?, ?, 1, 1, ?, '[]', ?)"))
      .bind(id)
      .bind(kind)
      .bind(accountId)
      .bind(metadata)
      .bind(request.now())
      .exec();
  // The creator becomes the owner member, holding the grant for key version 1.
  storeMember(db, id, accountId, QStringLiteral("owner"), 1, grant);
  for (const NewItem& item : items) storeSharedItem(request, id, item.id, 1, 1, item.envelope, false);
  // Personal items are archived only after the collection, its owner and its new items are stored.
  archivePersonalItems(request, deletions);
  return {{"id", toUtf8(id)}, {"revision", 1}};
}

Json rename(Request& request, const QString& id) {
  // Only the owner may rename. `revision` and `key_version` must both match the stored values, or
  // the rename is refused as a conflict.
  const Collection collection = collectionFor(request, id, Role::Owner);
  const Json& body = request.body();
  refuseUnknownKeys(body, {"revision", "key_version", "metadata"});
  const qint64 revision = integerField(body, "revision");
  const qint64 keyVersion = integerField(body, "key_version");
  const QString metadata = checkedEnvelopeText(objectField(body, "metadata"), "metadata");
  requireRevision(collection, revision);
  requireKeyVersion(collection, keyVersion);
  request.db()
      .query(QStringLiteral("UPDATE collections SET metadata = ?, revision = revision + 1 WHERE id = ?"))
      .bind(metadata)
      .bind(id)
      .exec();
  // The reply matches the UPDATE. For example, a client sending revision 3 gets 4 back.
  return {{"revision", revision + 1}};
}

}  // namespace

void addCollectionRoutes(ApiRouter& router) {
  using Method = ApiRouter::Method;
  router.add(Method::Get, QStringLiteral("/sharing/collections"), list);
  // Creation names Bearer access explicitly and uses the collection body limit, because the body
  // carries items and source deletions.
  router.add(Method::Post, QStringLiteral("/sharing/collections"), create, ApiRouter::Access::Bearer,
             policy::kMaxCollectionBodyBytes);
  // `addWithId` passes the `<arg>` segment of the path as the `id` parameter.
  router.addWithId(Method::Get, QStringLiteral("/sharing/collections/<arg>"), detail);
  router.addWithId(Method::Put, QStringLiteral("/sharing/collections/<arg>"), rename);
}

}  // namespace kd::server
