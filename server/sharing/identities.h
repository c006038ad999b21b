#pragma once

#include <QString>

#include "core/json.h"

namespace kd::server {

class Database;
class SqlQuery;

// The sharing identity an account published: the Base64 texts of its box and sign public keys
// and of its self-signature, exactly as sent.
struct PublishedIdentity {
  QString boxKey;
  QString signKey;
  QString proof;
};

// A published identity {"user_id", "box_key", "sign_key", "proof"} of `accountId`: exactly these
// keys, 32-byte keys, and a proof that verifies over the identity message with its sign key; 400
// otherwise (the service can judge this signature, so it does).
PublishedIdentity checkedIdentity(const Json& identity, const QString& accountId);

// The Base64 Ed25519 signature in `key` (64 bytes) decoded; 400 naming the key otherwise.
QByteArray signatureField(const Json& object, const char* key);

// Stores the account's identity, replacing the one it published before.
void publishIdentity(Database& db, const QString& accountId, const PublishedIdentity& identity, qint64 now);

// 409 unless the account has published an identity: no one can be granted a key without one.
void requirePublishedIdentity(Database& db, const QString& accountId);

// "box_key", "sign_key" and "proof" from three columns of a row (null where nothing was published).
void addIdentityFields(Json& record, const SqlQuery& row, int firstColumn);

}  // namespace kd::server
