/*
 * Reads and removes the one pending-transfer row a collection may have in collection_transfers.
 * pendingTransfer turns that row into a Transfer and gives nullopt when there is none.
 * transferRecord builds on it to produce JSON with the certificate parsed back into an object, and
 * endTransfer deletes the row whether or not it exists.
 */
#include "server/sharing/transfers.h"

#include "server/store/database.h"

namespace kd::server {

std::optional<Transfer> pendingTransfer(Database& db, const QString& collectionId) {
  SqlQuery q = db.query(QStringLiteral(
      "SELECT to_user_id, revision, certificate FROM collection_transfers WHERE collection_id = ?"));
  q.bind(collectionId).exec();
  if (!q.next()) return std::nullopt;
  return Transfer{q.text(0), q.integer(1), q.text(2)};
}

Json transferRecord(Database& db, const QString& collectionId) {
  const std::optional<Transfer> transfer = pendingTransfer(db, collectionId);
  // No pending transfer becomes JSON null, not an empty object.
  if (!transfer) return nullptr;
  return {{"to_user_id", toUtf8(transfer->toUserId)},
          {"revision", transfer->revision},
          {"certificate", parseJson(toUtf8(transfer->certificate))}};
}

void endTransfer(Database& db, const QString& collectionId) {
  db.query(QStringLiteral("DELETE FROM collection_transfers WHERE collection_id = ?"))
      .bind(collectionId)
      .exec();
}

}  // namespace kd::server
