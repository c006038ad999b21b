#include "server/vault/keyrings.h"

#include <set>
#include <string>

#include "server/http/http_error.h"
#include "server/http/json_fields.h"
#include "server/store/database.h"
#include "server/support/policy.h"

namespace kd::server {
namespace {

const QString kInvalidKeyring = QStringLiteral("A chave do cofre enviada é inválida.");

bool hasExactKeys(const Json& object, const std::set<std::string>& keys) {
  if (!object.is_object() || object.size() != keys.size()) return false;
  for (const auto& [key, value] : object.items())
    if (!keys.contains(key)) return false;
  return true;
}

}  // namespace

void checkEnvelope(const Json& envelope, const char* field) {
  const bool ok = hasExactKeys(envelope, {"version", "algorithm", "nonce", "ciphertext"}) &&
                  envelope["version"].is_number_integer() && envelope["version"].get<qint64>() == 1 &&
                  envelope["algorithm"] == "xchacha20poly1305";
  if (!ok) refuseField(field);
  try {
    base64Field(envelope, "nonce", 24, 24);
    base64Field(envelope, "ciphertext", 16, policy::kMaxEnvelopeCiphertext);
  } catch (const HttpError&) {
    refuseField(field);
  }
}

void checkKeyring(const Json& keyring) {
  if (!keyring.is_object() || !keyring.contains("version") || !keyring["version"].is_number_integer())
    throw HttpError(status::kBadRequest, kInvalidKeyring);
  const qint64 version = keyring["version"].get<qint64>();
  const bool shapeOk = version == 2 ? hasExactKeys(keyring, {"version", "key_id", "recovery"})
                                    : version == 1 && hasExactKeys(keyring, {"version", "key_id", "kdf",
                                                                             "salt", "wrapped", "recovery"});
  if (!shapeOk || !isLowerUuid(textField(keyring, "key_id", 36)))
    throw HttpError(status::kBadRequest, kInvalidKeyring);
  if (version == 1) {
    const Json& kdf = keyring["kdf"];
    if (!hasExactKeys(kdf, {"algorithm", "ops", "memory"}) || kdf["algorithm"] != "argon2id13" ||
        kdf["ops"] != 3 || kdf["memory"] != 67108864)
      throw HttpError(status::kBadRequest, kInvalidKeyring);
    base64Field(keyring, "salt", 16, 16);
    checkEnvelope(keyring["wrapped"], "wrapped");
    if (!keyring["recovery"].is_null()) checkEnvelope(keyring["recovery"], "recovery");
  } else {
    checkEnvelope(keyring["recovery"], "recovery");
  }
}

StoredKeys storedKeys(Database& db, const QString& accountId) {
  SqlQuery q = db.query(
      QStringLiteral("SELECT keyring, keyring_key_id, credential_revision FROM accounts WHERE id = ?"));
  q.bind(accountId).exec();
  StoredKeys keys;
  if (!q.next()) return keys;
  if (!q.isNull(0)) keys.keyring = parseJson(toUtf8(q.text(0)));
  keys.keyId = q.text(1);
  keys.credentialRevision = q.integer(2);
  return keys;
}

qint64 storeKeyring(Database& db, const QString& accountId, const Json& keyring) {
  const qint64 revision = storedKeys(db, accountId).credentialRevision + 1;
  db.query(QStringLiteral(
               "UPDATE accounts SET keyring = ?, keyring_key_id = ?, credential_revision = ? WHERE id = ?"))
      .bind(toQString(dumpJson(keyring)))
      .bind(toQString(keyring["key_id"].get<std::string>()))
      .bind(revision)
      .bind(accountId)
      .exec();
  return revision;
}

void requireCurrentKeyId(Database& db, const QString& accountId, const QString& keyId) {
  const QString current = storedKeys(db, accountId).keyId;
  if (current.isEmpty())
    throw HttpError(status::kConflict, QStringLiteral("O cofre desta conta ainda não foi criado."));
  if (current != keyId)
    throw HttpError(status::kConflict,
                    QStringLiteral("A chave do cofre mudou. Sincronize antes de continuar."));
}

}  // namespace kd::server
