// Saving an item of a collection: the owner and "edit" members, under the collection's current
// key version, compare-and-set on the item's revision.
#include "server/http/api_router.h"
#include "server/http/http_error.h"
#include "server/http/json_fields.h"
#include "server/service/routes.h"
#include "server/sharing/collections.h"
#include "server/sharing/shared_items.h"
#include "server/store/database.h"
#include "server/support/policy.h"

namespace kd::server {
namespace {

int itemCount(Database& db, const QString& collectionId) {
  SqlQuery q = db.query(QStringLiteral("SELECT COUNT(*) FROM shared_items WHERE collection_id = ?"));
  q.bind(collectionId).exec();
  q.next();
  return static_cast<int>(q.integer(0));
}

// "revision" is the revision the service holds now (0 for a new item); the item is stored at the
// next one.
Json save(Request& request, const QString& id, const QString& itemId) {
  const Collection collection = collectionFor(request, id, Role::Editor);
  if (!isLowerUuid(itemId)) throw HttpError(status::kNotFound, QStringLiteral("Item não encontrado."));
  const Json& body = request.body();
  refuseUnknownKeys(body, {"revision", "key_version", "deleted", "envelope"});
  const qint64 revision = integerField(body, "revision");
  const qint64 keyVersion = integerField(body, "key_version");
  const bool deleted = boolField(body, "deleted");
  const QString envelope = checkedEnvelopeText(objectField(body, "envelope"), "envelope");
  if (revision < 0) refuseField("revision");
  requireKeyVersion(collection, keyVersion);
  Database& db = request.db();
  const std::optional<qint64> current = sharedItemRevision(db, id, itemId);
  if (current.value_or(0) != revision)
    throw HttpError(status::kConflict,
                    QStringLiteral("Este item foi alterado por outra pessoa. Sincronize e edite novamente."));
  if (!current && itemCount(db, id) >= policy::kMaxCollectionItems)
    throw HttpError(status::kConflict, QStringLiteral("Este compartilhamento já tem o máximo de itens."));
  storeSharedItem(request, id, itemId, revision + 1, keyVersion, envelope, deleted);
  return {{"id", toUtf8(itemId)}, {"revision", revision + 1}};
}

}  // namespace

void addSharedItemRoutes(ApiRouter& router) {
  router.addWithIds(ApiRouter::Method::Put, QStringLiteral("/sharing/collections/<arg>/items/<arg>"), save);
}

}  // namespace kd::server
