#include "server/vault/vault_replacement.h"

#include "server/http/http_error.h"
#include "server/store/database.h"
#include "server/vault/keyrings.h"

namespace kd::server {

void replaceVault(Database& db, const QString& accountId, const Json& keyring) {
  checkKeyring(keyring);
  const QString keyId = toQString(keyring["key_id"].get<std::string>());
  Transaction transaction(db);
  // Writing before reading takes the database's write lock first (waiting for a running
  // service's request to end), so what is read below cannot be outdated by that service.
  db.query(QStringLiteral("DELETE FROM items WHERE account_id = ? AND key_id <> ?"))
      .bind(accountId)
      .bind(keyId)
      .exec();
  db.query(QStringLiteral("DELETE FROM idempotent_writes WHERE account_id = ?")).bind(accountId).exec();
  if (storedKeys(db, accountId).keyId == keyId)
    throw HttpError(status::kConflict,
                    QStringLiteral("A conta já usa esta chave do cofre; a nova geração precisa de outra."));
  storeKeyring(db, accountId, keyring);
  transaction.commit();
}

}  // namespace kd::server
