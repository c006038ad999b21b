/*
 * Checks the JSON shape of keyrings and envelopes, and reads and writes the keyring columns of the
 * accounts row. checkKeyring relies on hasExactKeys and checkEnvelope, and every refusal is a 400.
 * storedKeys is the single reader: storeKeyring uses it to raise the credential revision, and
 * requireCurrentKeyId uses it to compare key ids.
 */
#include "server/vault/keyrings.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "formats/envelope.h"
#include "formats/keyring.h"
#include "formats/password_kdf.h"
#include "server/http/http_error.h"
#include "server/http/json_fields.h"
#include "server/store/database.h"

namespace kd::server {
namespace {

const QString kInvalidKeyring = QStringLiteral("A chave do cofre enviada é inválida.");

bool hasExactKeys(const Json& object, const std::set<std::string>& keys) {
  // Same size plus every key in the set means exactly the same keys, since a JSON object holds
  // each key once.
  if (!object.is_object() || object.size() != keys.size()) return false;
  for (const auto& [key, value] : object.items())
    if (!keys.contains(key)) return false;
  return true;
}

// Turns the size_t format constants into the qsizetype bounds base64Field takes.
constexpr qsizetype bytes(std::size_t count) {
  return static_cast<qsizetype>(count);
}

}  // namespace

void checkEnvelope(const Json& value, const char* field) {
  const bool ok = hasExactKeys(value, {"version", "algorithm", "nonce", "ciphertext"}) &&
                  envelope::hasCurrentVersion(value);
  if (!ok) refuseField(field);
  // The nonce must decode to exactly kNonceBytes; the ciphertext to at least the tag length and at
  // most kMaxCiphertextBytes.
  try {
    base64Field(value, "nonce", bytes(envelope::kNonceBytes), bytes(envelope::kNonceBytes));
    base64Field(value, "ciphertext", bytes(envelope::kTagBytes), bytes(envelope::kMaxCiphertextBytes));
  } catch (const HttpError&) {
    // A bad nonce or ciphertext is reported under the outer field's name, such as "wrapped", not
    // under "nonce".
    refuseField(field);
  }
}

// The rules of the client's reader, from the format definitions both share: what it could not
// open is never stored.
void checkKeyring(const Json& ring) {
  const std::optional<std::int64_t> version = keyring::versionOf(ring);
  // Any version other than the recovery-only and password versions, a missing one included, leaves
  // shapeOk false.
  const bool shapeOk =
      version == keyring::kRecoveryOnlyVersion
          ? hasExactKeys(ring, {"version", "key_id", "recovery"})
          : version == keyring::kPasswordVersion &&
                hasExactKeys(ring, {"version", "key_id", "kdf", "salt", "wrapped", "recovery"});
  // The key id must be a lower-case UUID of at most 36 characters.
  if (!shapeOk || !isLowerUuid(textField(ring, "key_id", 36)))
    throw HttpError(status::kBadRequest, kInvalidKeyring);
  // Only the password version carries kdf, salt and wrapped; the recovery envelope is checked for
  // both versions.
  if (version == keyring::kPasswordVersion) {
    if (!keyring::hasFixedKdfParameters(ring["kdf"])) throw HttpError(status::kBadRequest, kInvalidKeyring);
    base64Field(ring, "salt", bytes(password_kdf::kSaltBytes), bytes(password_kdf::kSaltBytes));
    checkEnvelope(ring["wrapped"], "wrapped");
  }
  checkEnvelope(ring["recovery"], "recovery");
}

StoredKeys storedKeys(Database& db, const QString& accountId) {
  SqlQuery q = db.query(
      QStringLiteral("SELECT keyring, keyring_key_id, credential_revision FROM accounts WHERE id = ?"));
  q.bind(accountId).exec();
  StoredKeys keys;
  // With no account row, the result has no keyring, an empty key id and revision 0.
  if (!q.next()) return keys;
  if (!q.isNull(0)) keys.keyring = parseJson(toUtf8(q.text(0)));
  keys.keyId = q.text(1);
  keys.credentialRevision = q.integer(2);
  return keys;
}

qint64 storeKeyring(Database& db, const QString& accountId, const Json& keyring) {
  // Read, then write plus one: the first keyring stored on revision 0 gets revision 1.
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
  // An empty stored key id means the account has no keyring yet.
  if (current.isEmpty())
    throw HttpError(status::kConflict, QStringLiteral("O cofre desta conta ainda não foi criado."));
  if (current != keyId)
    throw HttpError(status::kConflict,
                    QStringLiteral("A chave do cofre mudou. Sincronize antes de continuar."));
}

}  // namespace kd::server
