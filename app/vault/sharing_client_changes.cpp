#include "core/failures.h"
#include "core/ids.h"
#include "core/json_fields.h"
#include "crypto/vault_crypto.h"
#include "vault/entry.h"
#include "vault/sharing_client.h"

namespace kd {
namespace {

constexpr std::size_t kCollectionKeyBytes = 32;

QString collectionPath(const std::string& collectionId, const QString& rest) {
  return QStringLiteral("/sharing/collections/") + toQString(collectionId) + rest;
}

// A copy of item data that belongs to no folder.
Json unfiled(Json data) {
  data["folder_id"] = "";
  data["folder_ids"] = Json::array();
  return data;
}

bool live(const Json& item) {
  return !record::isTrue(item, "deleted");
}

const Json& dataOf(const Json& item) {
  return objectOrEmpty(item, "data");
}

// The personal items that move with `item`: a folder takes its filed, non-deleted entries.
Json itemsToMove(const Json& personalItems, const Json& item) {
  Json moving = Json::array();
  const Json& data = dataOf(item);
  if (!record::hasText(data, "kind", "folder")) {
    moving.push_back(item);
    return moving;
  }
  const std::string& folderId = textField(item, "id");
  for (const Json& candidate : personalItems) {
    const Json& candidateData = dataOf(candidate);
    if (!live(candidate) || record::hasText(candidateData, "kind", "folder") ||
        record::hasText(candidateData, "kind", "trust"))
      continue;
    const Json folders = entryFolderIds(candidateData);
    if (std::find(folders.begin(), folders.end(), Json(folderId)) != folders.end())
      moving.push_back(candidate);
  }
  return moving;
}

QString memberChanged() {
  return QStringLiteral("A identidade de um membro mudou. Confirme antes de renovar o acesso.");
}

}  // namespace

Json SharingClient::sourceDeletions(const Json& records, const std::string& collectionId) const {
  const std::optional<std::string> keyId = keyIdOf(*m_inputs.keyring);
  if (!keyId) throw StateFailure(QStringLiteral("SESSION_EXPIRED"));
  const std::string userId = toUtf8(m_inputs.userId);
  Json deletions = Json::array();
  for (const Json& record : records) {
    const std::string& itemId = textField(record, "id");
    const std::int64_t revision = integerFieldRequired(record, "revision");
    Json archived = dataOf(record);
    archived["moved_to"] = collectionId;
    deletions.push_back(
        {{"id", itemId},
         {"revision", revision},
         {"envelope", m_crypto.encryptJson(archived, *m_inputs.rootKey,
                                           m_inputs.crypto->itemAAD(userId, itemId, *keyId, revision + 1))}});
  }
  return deletions;
}

QCoro::Task<QString> SharingClient::create(QString title, std::optional<Json> item, bool vault) {
  const std::string id = newUuid();
  const Json moving = item ? itemsToMove(*m_inputs.personalItems, *item) : Json::array();
  const bool folder = !item || record::hasText(dataOf(*item), "kind", "folder");
  Json archived = moving;
  if (item && folder) archived.push_back(*item);
  Json body;
  {
    const GuardedKey key = GuardedKey::random(kCollectionKeyBytes);
    Json items = Json::array();
    for (const Json& moved : moving) {
      const std::string& itemId = textField(moved, "id");
      items.push_back({{"id", itemId},
                       {"envelope", m_crypto.encryptJson(unfiled(dataOf(moved)), key,
                                                         SharingCrypto::itemAAD(id, itemId, 1, 1))}});
    }
    body = {{"id", id},
            {"kind", vault ? "vault" : (folder ? "folder" : "item")},
            {"metadata",
             m_crypto.encryptJson({{"title", toUtf8(title)}}, key, SharingCrypto::collectionAAD(id, 1))},
            {"grant", SharingCrypto::grant(m_identity, m_identity.publicIdentity, id, 1, "owner", key)},
            {"items", std::move(items)},
            {"source_deletions", sourceDeletions(archived, id)}};
  }
  auto creating = m_inputs.api(QStringLiteral("/sharing/collections"), postCall(std::move(body)));
  co_await creating;
  co_return toQString(id);
}

QCoro::Task<void> SharingClient::rename(Json collection, QString title) {
  const std::string& id = textField(collection, "id");
  const std::int64_t keyVersion = integerFieldRequired(collection, "key_version");
  Json metadata = objectField(collection, "data");
  metadata["title"] = toUtf8(title);
  ApiCall call;
  call.method = "PUT";
  call.body = Json{
      {"revision", integerFieldRequired(collection, "revision")},
      {"key_version", keyVersion},
      {"metadata", m_crypto.encryptJson(metadata, keyOf(id), SharingCrypto::collectionAAD(id, keyVersion))}};
  auto renaming = m_inputs.api(collectionPath(id, QString()), std::move(call));
  co_await renaming;
}

QCoro::Task<void> SharingClient::grant(Json collection, Json invitation) {
  const std::string& id = textField(collection, "id");
  Json recipient = invitation;
  recipient["user_id"] = textField(invitation, "accepted_by");
  const Json keyGrant =
      SharingCrypto::grant(m_identity, recipient, id, integerFieldRequired(collection, "key_version"),
                           textField(invitation, "permission"), keyOf(id));
  const QString path =
      collectionPath(id, QStringLiteral("/invitations/") + toQString(textField(invitation, "id")) +
                             QStringLiteral("/grant"));
  auto granting = m_inputs.api(path, postCall(keyGrant));
  co_await granting;
}

QCoro::Task<void> SharingClient::revoke(Json collection, Json member) {
  const std::string& id = textField(collection, "id");
  const std::string& removed = textField(member, "user_id");
  const std::int64_t version = integerFieldRequired(collection, "key_version") + 1;
  Json body;
  {
    const GuardedKey key = GuardedKey::random(kCollectionKeyBytes);
    Json grants = Json::object();
    for (const Json& remaining : arrayField(collection, "members")) {
      const std::string& userId = textField(remaining, "user_id");
      if (userId == removed) continue;
      if (!SharingCrypto::trustedMember(collection, remaining, lookup()))
        throw FormatFailure(memberChanged());
      grants[userId] =
          SharingCrypto::grant(m_identity, remaining, id, version, textField(remaining, "permission"), key);
    }
    Json items = Json::object();
    for (const Json& item : m_items) {
      if (!record::hasText(item, "collection", id)) continue;
      const std::string& itemId = textField(item, "id");
      items[itemId] = m_crypto.encryptJson(
          dataOf(item), key,
          SharingCrypto::itemAAD(id, itemId, version, integerFieldRequired(item, "revision") + 1));
    }
    body = {{"remove_user_id", removed},
            {"revision", integerFieldRequired(collection, "revision")},
            {"metadata", m_crypto.encryptJson(objectField(collection, "data"), key,
                                              SharingCrypto::collectionAAD(id, version))},
            {"grants", std::move(grants)},
            {"items", std::move(items)}};
  }
  auto rekeying = m_inputs.api(collectionPath(id, QStringLiteral("/rekey")), postCall(std::move(body)));
  co_await rekeying;
}

QCoro::Task<void> SharingClient::offerTransfer(Json collection, Json futureOwner) {
  for (const Json& member : arrayField(collection, "members"))
    if (!SharingCrypto::trustedMember(collection, member, lookup()))
      throw FormatFailure(QStringLiteral("Confirme a identidade dos membros antes de transferir."));
  const Json certificate = SharingCrypto::ownershipCertificate(m_identity, collection, futureOwner);
  auto offering = m_inputs.api(collectionPath(textField(collection, "id"), QStringLiteral("/transfer")),
                               postCall({{"certificate", certificate}}));
  co_await offering;
}

QCoro::Task<void> SharingClient::acceptTransfer(Json collection) {
  const std::string& id = textField(collection, "id");
  Json certificate = objectField(collection, "transfer")["certificate"];
  if (certificate.is_string()) certificate = parseJson(certificate.get<std::string>());
  const Json payload = SharingCrypto::verifyOwnershipCertificate(certificate, id);
  const Json& to = payload["to"];
  if (!record::hasText(to, "user_id", m_identity.userId()) ||
      SharingCrypto::fingerprint(to) != SharingCrypto::fingerprint(m_identity.publicIdentity) ||
      SharingCrypto::fingerprint(payload["from"]) !=
          SharingCrypto::fingerprint(objectField(collection, "owner")) ||
      record::integerField(payload, "revision") != integerFieldRequired(collection, "revision"))
    throw FormatFailure(QStringLiteral("A transferência mudou. Peça ao dono para reenviar."));

  const GuardedKey& key = keyOf(id);
  const std::int64_t keyVersion = integerFieldRequired(collection, "key_version");
  Json grants = Json::object();
  for (const Json& member : arrayField(collection, "members")) {
    const std::string& userId = textField(member, "user_id");
    const std::string& permission = textField(member, "permission");
    const QString print = SharingCrypto::fingerprint(member);
    const bool listed = std::ranges::any_of(payload["members"], [&](const Json& entry) {
      return record::hasText(entry, "user_id", userId) && record::hasText(entry, "permission", permission) &&
             SharingCrypto::fingerprint(entry) == print;
    });
    if (!listed) throw FormatFailure(QStringLiteral("Os membros mudaram. Peça uma nova transferência."));
    const std::string granted =
        userId == m_identity.userId() ? "owner" : (permission == "owner" ? "edit" : permission);
    grants[userId] = SharingCrypto::grant(m_identity, member, id, keyVersion, granted, key);
  }
  auto accepting = m_inputs.api(
      collectionPath(id, QStringLiteral("/transfer/accept")),
      postCall({{"revision", integerFieldRequired(collection, "revision")}, {"grants", std::move(grants)}}));
  co_await accepting;
}

}  // namespace kd
