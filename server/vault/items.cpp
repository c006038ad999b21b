/*
 * Reads and writes rows of the items table. storeItem raises the account's change_counter and
 * stamps the item with the new value as change_seq, so the sync log, ordered by change_seq, shows
 * each item once at its latest change.
 */
#include "server/vault/items.h"

#include "server/http/request.h"
#include "server/store/database.h"

namespace kd::server {

std::optional<qint64> itemRevision(Database& db, const QString& accountId, const QString& itemId) {
  SqlQuery q = db.query(QStringLiteral("SELECT revision FROM items WHERE account_id = ? AND item_id = ?"));
  q.bind(accountId).bind(itemId).exec();
  if (!q.next()) return std::nullopt;
  return q.integer(0);
}

void storeItem(Request& request, const QString& itemId, qint64 revision, const QString& keyId,
               const QString& envelope, bool deleted) {
  Database& db = request.db();
  const QString& accountId = request.accountId();
  // The counter is raised before it is read, so each write gets a fresh number: a counter at 41
  // becomes 42, and the item gets 42.
  db.query(QStringLiteral("UPDATE accounts SET change_counter = change_counter + 1 WHERE id = ?"))
      .bind(accountId)
      .exec();
  SqlQuery counter = db.query(QStringLiteral("SELECT change_counter FROM accounts WHERE id = ?"));
  counter.bind(accountId).exec();
  counter.next();
  const qint64 changeSeq = counter.integer(0);
  // The upsert overwrites every column of an existing row, so an item keeps one row and only its
  // newest change_seq.
  db
      .query(QStringLiteral(
          "INSERT INTO items (account_id, item_id, revision, key_id, envelope, deleted, change_seq,"
          " updated_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (account_id, item_id) DO UPDATE"
          " SET revision = excluded.revision, key_id = excluded.key_id, envelope = excluded.envelope,"
          " deleted = excluded.deleted, change_seq = excluded.change_seq, updated_at = excluded.updated_at"))
      .bind(accountId)
      .bind(itemId)
      .bind(revision)
      .bind(keyId)
      .bind(envelope)
      .bind(deleted ? 1 : 0)
      .bind(changeSeq)
      .bind(request.now())
      .exec();
}

}  // namespace kd::server
