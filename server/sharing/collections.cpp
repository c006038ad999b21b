/*
 * Holds the collection lookups, checks and records shared by the sharing routes. `collectionFor`
 * resolves a collection through the caller's membership row and refuses callers whose permission
 * ranks below the required role. Optimistic edits pair `requireRevision` and `requireKeyVersion`
 * with a later revision bump. Grants are validated before `storeMember` upserts them.
 * `collectionRecords` and `memberRecords` turn joined rows into JSON, appending identity fields
 * read from the column index passed to `addIdentityFields`.
 */
#include "server/sharing/collections.h"

#include <QSet>

#include "server/http/http_error.h"
#include "server/http/json_fields.h"
#include "server/http/request.h"
#include "server/sharing/identities.h"
#include "server/store/database.h"
#include "server/support/policy.h"
#include "server/vault/keyrings.h"

namespace kd::server {
namespace {

// A sealed key payload names the collection, version, recipient, owner and key: a few hundred bytes.
constexpr qsizetype kMinSealedKeyBytes = 49;
// Also bounds the sealed key's text length in `checkedGrant`, at twice this value.
constexpr qsizetype kMaxSealedKeyBytes = 1024;

// The role a permission gives; each role may do what the roles before it in `Role` may do.
Role roleOf(const QString& permission) {
  if (permission == QLatin1String("owner")) return Role::Owner;
  if (permission == QLatin1String("edit")) return Role::Editor;
  // Any other permission, including an unknown one, maps to the lowest role.
  return Role::Member;
}

QString refusalFor(Role role) {
  // A required Owner gets the owner-only message, and any other refused role gets the read-only
  // one. No role ranks below Member, so a Member requirement never reaches this function.
  return role == Role::Owner ? QStringLiteral("Apenas o proprietário pode fazer isso neste compartilhamento.")
                             : QStringLiteral("Seu acesso a este compartilhamento é somente de leitura.");
}

}  // namespace

Collection collectionFor(Request& request, const QString& id, Role role) {
  const QString notFound = QStringLiteral("Compartilhamento não encontrado. Sincronize novamente.");
  // A malformed id gets the same 404 as a missing collection.
  if (!isLowerUuid(id)) throw HttpError(status::kNotFound, notFound);
  SqlQuery q = request.db().query(
      QStringLiteral("SELECT c.kind, c.owner_id, c.key_version, c.revision, m.permission FROM collections c"
                     " JOIN collection_members m ON m.collection_id = c.id AND m.account_id = ?"
                     " WHERE c.id = ?"));
  q.bind(request.accountId()).bind(id).exec();
  // The JOIN also drops collections the caller is not a member of, so those get the same 404 as
  // ids that do not exist.
  if (!q.next()) throw HttpError(status::kNotFound, notFound);
  Collection collection{id, q.text(0), q.text(1), q.integer(2), q.integer(3), q.text(4)};
  if (roleOf(collection.permission) < role) throw HttpError(status::kForbidden, refusalFor(role));
  return collection;
}

void requireRevision(const Collection& collection, qint64 expected) {
  if (expected != collection.revision)
    throw HttpError(
        status::kConflict,
        QStringLiteral("O compartilhamento foi alterado por outra pessoa. Sincronize e tente novamente."));
}

void requireKeyVersion(const Collection& collection, qint64 keyVersion) {
  if (keyVersion != collection.keyVersion)
    throw HttpError(
        status::kConflict,
        QStringLiteral("A chave do compartilhamento foi renovada. Sincronize e tente novamente."));
}

void raiseRevision(Database& db, const QString& collectionId) {
  // Increments without any check, so callers compare the revision first with `requireRevision`.
  db.query(QStringLiteral("UPDATE collections SET revision = revision + 1 WHERE id = ?"))
      .bind(collectionId)
      .exec();
}

QStringList memberIds(Database& db, const QString& collectionId) {
  // No ORDER BY is given, so the order of the ids is unspecified.
  SqlQuery q = db.query(QStringLiteral("SELECT account_id FROM collection_members WHERE collection_id = ?"));
  q.bind(collectionId).exec();
  QStringList ids;
  while (q.next()) ids.append(q.text(0));
  return ids;
}

Json memberRecords(Database& db, const QString& collectionId) {
  SqlQuery q =
      db.query(QStringLiteral("SELECT m.account_id, a.email, m.permission, i.box_key, i.sign_key, i.proof"
                              " FROM collection_members m JOIN accounts a ON a.id = m.account_id"
                              " LEFT JOIN sharing_identities i ON i.account_id = m.account_id"
                              " WHERE m.collection_id = ? ORDER BY m.permission <> 'owner', a.email"));
  q.bind(collectionId).exec();
  Json members = Json::array();
  while (q.next()) {
    Json member = {
        {"user_id", toUtf8(q.text(0))}, {"email", toUtf8(q.text(1))}, {"permission", toUtf8(q.text(2))}};
    // The identity columns start at index 3 of the SELECT.
    addIdentityFields(member, q, 3);
    members.push_back(std::move(member));
  }
  return members;
}

void requireRoomForVault(Database& db, const QString& accountId) {
  SqlQuery q =
      db.query(QStringLiteral("SELECT COUNT(*) FROM collections WHERE owner_id = ? AND kind = 'vault'"));
  q.bind(accountId).exec();
  // COUNT(*) always yields one row, so `next()` always succeeds here.
  q.next();
  // With a limit of N, the request that would create the (N+1)th owned vault is refused.
  if (q.integer(0) >= policy::kMaxOwnedVaults)
    throw HttpError(status::kConflict,
                    QStringLiteral("Você já é proprietário de %1 cofres compartilhados, o limite.")
                        .arg(policy::kMaxOwnedVaults));
}

Grant checkedGrant(const Json& value, const char* field) {
  if (!value.is_object()) refuseField(field);
  refuseUnknownKeys(value, {"sealed_key", "signature"});
  base64Field(value, "sealed_key", kMinSealedKeyBytes, kMaxSealedKeyBytes);
  signatureField(value, "signature");
  // The sealed key is bounded by `base64Field`, then read as text with a limit of 2048 characters.
  // That covers the 1368 base64 characters needed for 1024 bytes.
  return {textField(value, "sealed_key", kMaxSealedKeyBytes * 2), textField(value, "signature")};
}

std::map<QString, Grant> checkedMemberGrants(const Json& body, const QStringList& userIds) {
  const Json& grants = objectField(body, "grants");
  // The number of grants is checked before any single grant is validated.
  if (std::cmp_greater(grants.size(), policy::kMaxCollectionPeople)) refuseField("grants");
  std::map<QString, Grant> checked;
  for (const auto& [userId, grant] : grants.items())
    checked.emplace(toQString(userId), checkedGrant(grant, "grants"));
  const QSet<QString> expected(userIds.begin(), userIds.end());
  bool same = std::cmp_equal(checked.size(), expected.size());
  // The keys must exactly match the current member ids. For members {a, b}, grants {a} fail on
  // size and grants {a, c} fail on c.
  for (const auto& [userId, grant] : checked) same = same && expected.contains(userId);
  if (!same)
    throw HttpError(
        status::kConflict,
        QStringLiteral(
            "As chaves enviadas não correspondem aos membros atuais. Sincronize e tente novamente."));
  return checked;
}

void storeMember(Database& db, const QString& collectionId, const QString& accountId,
                 const QString& permission, qint64 keyVersion, const Grant& grant) {
  // Upserts the row for this collection and account. A repeated call replaces the permission, key
  // version, sealed key and signature.
  db
      .query(QStringLiteral(
          "INSERT INTO collection_members (collection_id, account_id, permission, key_version, sealed_key,"
          " signature) VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT (collection_id, account_id) DO UPDATE SET"
          " permission = excluded.permission, key_version = excluded.key_version,"
          " sealed_key = excluded.sealed_key, signature = excluded.signature"))
      .bind(collectionId)
      .bind(accountId)
      .bind(permission)
      .bind(keyVersion)
      .bind(grant.sealedKey)
      .bind(grant.signature)
      .exec();
}

QString checkedEnvelopeText(const Json& value, const char* field) {
  checkEnvelope(value, field);
  // The envelope is stored as compact JSON text, which `collectionRecords` parses back for the
  // reply.
  return toQString(dumpJson(value));
}

Json collectionRecords(Database& db, const QString& accountId, const QString& collectionId) {
  SqlQuery q = db.query(QStringLiteral(
      "SELECT c.id, c.kind, m.permission, c.key_version, c.revision, m.sealed_key, m.signature,"
      " c.metadata, c.owner_id, o.email, c.ownership_chain, i.box_key, i.sign_key, i.proof"
      " FROM collection_members m JOIN collections c ON c.id = m.collection_id"
      " JOIN accounts o ON o.id = c.owner_id"
      " LEFT JOIN sharing_identities i ON i.account_id = c.owner_id"
      " WHERE m.account_id = ? AND (? = '' OR c.id = ?) ORDER BY c.created_at, c.id"));
  const QString only = collectionId.isEmpty() ? QStringLiteral("") : collectionId;  // bound as text, not NULL
  // The same value fills both placeholders: the empty-string test and the id comparison.
  q.bind(accountId).bind(only).bind(only).exec();
  Json records = Json::array();
  while (q.next()) {
    Json record = {{"id", toUtf8(q.text(0))},
                   {"kind", toUtf8(q.text(1))},
                   {"permission", toUtf8(q.text(2))},
                   {"key_version", q.integer(3)},
                   {"revision", q.integer(4)},
                   {"sealed_key", toUtf8(q.text(5))},
                   {"signature", toUtf8(q.text(6))},
                   {"metadata", parseJson(toUtf8(q.text(7)))},
                   {"owner_id", toUtf8(q.text(8))},
                   {"owner_email", toUtf8(q.text(9))},
                   {"ownership_chain", parseJson(toUtf8(q.text(10)))}};
    Json owner = Json::object();
    addIdentityFields(owner, q, 11);
    // Each key k that `addIdentityFields` writes for the owner is copied into the record as
    // "owner_" followed by k.
    for (const auto& [key, value] : owner.items()) record["owner_" + key] = value;
    records.push_back(std::move(record));
  }
  return records;
}

}  // namespace kd::server
