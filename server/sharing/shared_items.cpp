/*
 * Stores and reads the encrypted items of collections, one row per collection and item id. The two
 * revision lookups feed the single-item compare-and-set in save and the full-set match in rekey.
 * storeSharedItem writes at whatever revision its caller computed, so every check happens in the
 * caller before the store. sharedItemRecords returns the items as clients read them.
 */
#include "server/sharing/shared_items.h"

#include "server/http/request.h"
#include "server/store/database.h"

namespace kd::server {

std::optional<qint64> sharedItemRevision(Database& db, const QString& collectionId, const QString& itemId) {
  SqlQuery q =
      db.query(QStringLiteral("SELECT revision FROM shared_items WHERE collection_id = ? AND item_id = ?"));
  q.bind(collectionId).bind(itemId).exec();
  // No row means the item does not exist, which save treats as revision 0, a new item.
  if (!q.next()) return std::nullopt;
  return q.integer(0);
}

std::map<QString, qint64> sharedItemRevisions(Database& db, const QString& collectionId) {
  SqlQuery q = db.query(QStringLiteral("SELECT item_id, revision FROM shared_items WHERE collection_id = ?"));
  q.bind(collectionId).exec();
  std::map<QString, qint64> revisions;
  while (q.next()) revisions.emplace(q.text(0), q.integer(1));
  return revisions;
}

void storeSharedItem(Request& request, const QString& collectionId, const QString& itemId, qint64 revision,
                     qint64 keyVersion, const QString& envelope, bool deleted) {
  // The upsert replaces every stored column. Deleting only sets a flag, so the row keeps its id
  // and its revision keeps rising.
  request.db()
      .query(QStringLiteral(
          "INSERT INTO shared_items (collection_id, item_id, revision, key_version, envelope, deleted, "
          "updated_at)"
          " VALUES (?, ?, ?, ?, ?, ?, ?) ON CONFLICT (collection_id, item_id) DO UPDATE SET"
          " revision = excluded.revision, key_version = excluded.key_version, envelope = excluded.envelope,"
          " deleted = excluded.deleted, updated_at = excluded.updated_at"))
      .bind(collectionId)
      .bind(itemId)
      .bind(revision)
      .bind(keyVersion)
      .bind(envelope)
      .bind(deleted ? 1 : 0)
      .bind(request.now())
      .exec();
}

Json sharedItemRecords(Database& db, const QString& collectionId) {
  SqlQuery q =
      db.query(QStringLiteral("SELECT item_id, revision, key_version, envelope, deleted FROM shared_items"
                              " WHERE collection_id = ? ORDER BY item_id"));
  q.bind(collectionId).exec();
  Json items = Json::array();
  while (q.next())
    items.push_back({{"id", toUtf8(q.text(0))},
                     {"revision", q.integer(1)},
                     {"key_version", q.integer(2)},
                     {"envelope", parseJson(toUtf8(q.text(3)))},
                     {"deleted", q.integer(4) != 0}});
  return items;
}

}  // namespace kd::server
