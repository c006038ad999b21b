/*
 * Checks and stores the sharing identity an account publishes, and reads stored identities back
 * into JSON records. checkedIdentity validates the object's keys and sizes through the json_fields
 * helpers, then verifies the proof with libsodium's detached signature check. publishIdentity
 * keeps one row per account, and requirePublishedIdentity makes accepting an invitation depend on
 * that row. addIdentityFields copies three stored columns of a joined query row into a record.
 */
#include "server/sharing/identities.h"

#include <sodium.h>

#include "formats/identity_record.h"
#include "server/http/http_error.h"
#include "server/http/json_fields.h"
#include "server/store/database.h"

namespace kd::server {
PublishedIdentity checkedIdentity(const Json& identity, const QString& accountId) {
  refuseUnknownKeys(identity, {"user_id", "box_key", "sign_key", "proof"});
  // Binding user_id to the caller means an account cannot publish an identity under another
  // account's id.
  if (textField(identity, "user_id", 36) != accountId) refuseField("user_id");
  constexpr auto keyBytes = static_cast<qsizetype>(identity_record::kPublicKeyBytes);
  // box_key is decoded only for its length check; what is stored is its text.
  base64Field(identity, "box_key", keyBytes, keyBytes);
  const QByteArray signKey = base64Field(identity, "sign_key", keyBytes, keyBytes);
  const QByteArray proof = signatureField(identity, "proof");
  // The stored values are the Base64 texts as sent, read again after decoding succeeded, not
  // re-encoded bytes.
  const PublishedIdentity published{textField(identity, "box_key"), textField(identity, "sign_key"),
                                    textField(identity, "proof")};
  const std::string message = identity_record::message(identity);
  // Any nonzero result, meaning the proof does not verify over the message under the given sign
  // key, becomes a 400 on "proof".
  if (crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(proof.constData()),
                                  reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                                  reinterpret_cast<const unsigned char*>(signKey.constData())) != 0)
    refuseField("proof");
  return published;
}

QByteArray signatureField(const Json& object, const char* key) {
  // Passing crypto_sign_BYTES as both bounds means the decoded length must match it exactly.
  return base64Field(object, key, crypto_sign_BYTES, crypto_sign_BYTES);
}

void publishIdentity(Database& db, const QString& accountId, const PublishedIdentity& identity, qint64 now) {
  // An upsert on account_id, so publishing again overwrites all three values and updated_at for
  // everyone who reads them.
  db.query(QStringLiteral("INSERT INTO sharing_identities (account_id, box_key, sign_key, proof, updated_at)"
                          " VALUES (?, ?, ?, ?, ?) ON CONFLICT (account_id) DO UPDATE SET"
                          " box_key = excluded.box_key, sign_key = excluded.sign_key, proof = excluded.proof,"
                          " updated_at = excluded.updated_at"))
      .bind(accountId)
      .bind(identity.boxKey)
      .bind(identity.signKey)
      .bind(identity.proof)
      .bind(now)
      .exec();
}

void requirePublishedIdentity(Database& db, const QString& accountId) {
  SqlQuery q = db.query(QStringLiteral("SELECT 1 FROM sharing_identities WHERE account_id = ?"));
  q.bind(accountId).exec();
  // Only the row's existence is tested, not its contents.
  if (!q.next())
    throw HttpError(status::kConflict,
                    QStringLiteral("Publique sua identidade de compartilhamento antes de continuar."));
}

void addIdentityFields(Json& record, const SqlQuery& row, int firstColumn) {
  const char* keys[] = {"box_key", "sign_key", "proof"};
  for (int i = 0; i < 3; ++i) {
    const int column = firstColumn + i;
    // Reads columns firstColumn to firstColumn + 2 as box_key, sign_key and proof, so the query
    // must select them in that order. A null column, as from a LEFT JOIN with no identity, becomes
    // JSON null.
    record[keys[i]] = row.isNull(column) ? Json(nullptr) : Json(toUtf8(row.text(column)));
  }
}

}  // namespace kd::server
