/*
 * Makes the SharingClient changes that need a collection key: creating, renaming, inviting,
 * granting, removing a member and handing ownership over. Each change builds a request body whose
 * metadata, items and per-member grants are sealed under a fresh or loaded collection key, then
 * sends it as one API call. A fresh key lives only inside a block, so it goes out of scope before
 * the request is awaited. grant and revoke run through retryOnConflict, which refreshes and
 * repeats the attempt when the service reports a conflict, for three tries at most. create also
 * re-encrypts the moved personal items under the root key as source deletions marked with
 * moved_to.
 */
#include <QPointer>
#include <algorithm>

#include "core/failures.h"
#include "core/ids.h"
#include "core/json_fields.h"
#include "crypto/vault_crypto.h"
#include "net/conflict_failure.h"
#include "vault/entry.h"
#include "vault/sharing_client.h"

namespace kd {
namespace {

// Size of a freshly generated collection key.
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
  // A non-folder item moves alone. For a folder, the folder itself is not in the list; only its
  // filed entries are.
  if (!record::hasText(data, "kind", "folder")) {
    moving.push_back(item);
    return moving;
  }
  const std::string& folderId = textField(item, "id");
  for (const Json& candidate : personalItems) {
    const Json& candidateData = dataOf(candidate);
    // Deleted entries, folders and trust records stay personal. Any other entry moves when one of
    // its folder ids equals the folder's id.
    if (!live(candidate) || record::hasText(candidateData, "kind", "folder") ||
        record::hasText(candidateData, "kind", "trust"))
      continue;
    const Json folders = entryFolderIds(candidateData);
    if (std::find(folders.begin(), folders.end(), Json(folderId)) != folders.end())
      moving.push_back(candidate);
  }
  return moving;
}

}  // namespace

Json SharingClient::sourceDeletions(const Json& records, const std::string& collectionId) const {
  // The key ring's id enters the personal items' associated data, so without it the session is
  // treated as expired.
  const std::optional<std::string> keyId = keyIdOf(*m_inputs.keyring);
  if (!keyId) throw StateFailure(QStringLiteral("SESSION_EXPIRED"));
  const std::string userId = toUtf8(m_inputs.userId);
  Json deletions = Json::array();
  for (const Json& record : records) {
    const std::string& itemId = textField(record, "id");
    const std::int64_t revision = integerFieldRequired(record, "revision");
    Json archived = dataOf(record);
    // Each moved item stays personal as an archived copy pointing at the new collection.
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
  // Without an item nothing moves, and the collection counts as a folder.
  const Json moving = item ? itemsToMove(*m_inputs.personalItems, *item) : Json::array();
  const bool folder = !item || record::hasText(dataOf(*item), "kind", "folder");
  Json archived = moving;
  // A folder item is archived as moved too, although only its entries are uploaded into the
  // collection.
  if (item && folder) archived.push_back(*item);
  Json body;
  {
    // The key exists only inside this block, so it goes out of scope before the request is
    // awaited, and the body keeps only ciphertext.
    const GuardedKey key = GuardedKey::random(kCollectionKeyBytes);
    Json items = Json::array();
    for (const Json& moved : moving) {
      const std::string& itemId = textField(moved, "id");
      items.push_back({{"id", itemId},
                       {"envelope", m_crypto.encryptJson(unfiled(dataOf(moved)), key,
                                                         SharingCrypto::itemAAD(id, itemId, 1, 1))}});
    }
    // The kind sits in the metadata too, where the collection key vouches for it.
    const std::string kind = vault ? "vault" : (folder ? "folder" : "item");
    body = {{"id", id},
            {"kind", kind},
            {"metadata", m_crypto.encryptJson({{"title", toUtf8(title)}, {"kind", kind}}, key,
                                              SharingCrypto::collectionAAD(id, 1))},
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
  // Other metadata fields, such as the kind, are kept; only the title changes. The current
  // revision is sent as the base.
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

QCoro::Task<void> SharingClient::invite(Json collection, QString email, QString permission) {
  const std::string& id = textField(collection, "id");
  // Kept before the invitation is sent, so that no answer of the service decides what is signed.
  m_ledger.rememberInvitation(id, toUtf8(email), toUtf8(permission));
  // Stored before the request, so the chosen permission is known on a later run even if the app
  // stops while the request is pending.
  storeLedger();
  auto inviting = m_inputs.api(collectionPath(id, QStringLiteral("/invite")),
                               postCall({{"email", toUtf8(email)}, {"permission", toUtf8(permission)}}));
  co_await inviting;
}

std::string SharingClient::grantPermission(const Json& collection, const Json& invitation) const {
  const std::string& reported = textField(invitation, "permission");
  const std::optional<std::string> chosen =
      m_ledger.invitedPermission(textField(collection, "id"), textField(invitation, "email"));
  // Example: invited with "view" on this device, the service now reports "edit", so granting is
  // refused. With no remembered choice, the reported permission is used.
  if (chosen && *chosen != reported)
    throw FormatFailure(
        QStringLiteral("A permissão do convite mudou no serviço. Cancele o convite e convide de novo."));
  return chosen.value_or(reported);
}

QCoro::Task<void> SharingClient::grant(const Json& collection, const Json& invitation) {
  // The attempt gets only the invitation id and finds the invitation itself in the collection it
  // is handed.
  return retryOnConflict(textField(collection, "id"), &SharingClient::sendGrant, textField(invitation, "id"));
}

QCoro::Task<void> SharingClient::sendGrant(Json collection, std::string invitationId) {
  const std::string& id = textField(collection, "id");
  const Json* invitation = nullptr;
  // Looked up in the collection handed to this attempt, which retryOnConflict reloads after a
  // conflict, not in the caller's copy.
  for (const Json& sent : arrayField(collection, "invitations"))
    if (record::hasText(sent, "id", invitationId)) invitation = &sent;
  if (!invitation) throw FormatFailure(QStringLiteral("A pasta mudou. Sincronize novamente."));
  Json recipient = *invitation;
  // The account that accepted the invitation becomes the recipient's user id.
  recipient["user_id"] = textField(*invitation, "accepted_by");
  // The key goes only to the identity the user confirmed, whatever the invitation says now.
  if (!SharingCrypto::trustedMember(collection, recipient, lookup()))
    throw FormatFailure(QStringLiteral("Confirme a identidade da pessoa antes de liberar o acesso."));
  const std::int64_t keyVersion = integerFieldRequired(collection, "key_version");
  const std::string permission = grantPermission(collection, *invitation);
  const std::string email = textField(*invitation, "email");
  Json body = SharingCrypto::grant(m_identity, recipient, id, keyVersion, permission, keyOf(id));
  body["key_version"] = keyVersion;
  const QString path = collectionPath(
      id, QStringLiteral("/invitations/") + toQString(invitationId) + QStringLiteral("/grant"));
  const QPointer<SharingClient> self(this);
  auto granting = m_inputs.api(path, postCall(std::move(body)));
  co_await granting;
  if (gone(self)) co_return;
  // Forgotten only after the grant went through. If the call throws, the remembered permission
  // stays for the next try.
  m_ledger.forgetInvitation(id, email);
  storeLedger();
}

QCoro::Task<void> SharingClient::revoke(const Json& collection, const Json& member) {
  return retryOnConflict(textField(collection, "id"), &SharingClient::sendRekey,
                         textField(member, "user_id"));
}

QCoro::Task<void> SharingClient::sendRekey(Json collection, std::string removed) {
  const std::string& id = textField(collection, "id");
  const auto& members = arrayField(collection, "members");
  // Removed meanwhile, by another device of the owner.
  if (std::ranges::none_of(members,
                           [&](const Json& member) { return record::hasText(member, "user_id", removed); }))
    co_return;
  // The rekey re-encrypts every item under the new key, so a single unreadable item stops it
  // before any key is made.
  for (const Json& item : arrayField(collection, "items"))
    if (m_unreadableIds.contains(toQString(textField(item, "id"))))
      throw FormatFailure(QStringLiteral(
          "Um item deste compartilhamento não pôde ser lido, e a chave só é renovada com todos os itens."));
  // Example: a collection at key version 2 is rekeyed to version 3, and every grant, item and the
  // metadata are sealed for version 3.
  const std::int64_t version = integerFieldRequired(collection, "key_version") + 1;
  Json body;
  {
    const GuardedKey key = GuardedKey::random(kCollectionKeyBytes);
    Json grants = Json::object();
    // Every remaining member needs a trusted identity. The removed member gets no grant, so they
    // cannot read the new key.
    for (const Json& remaining : members) {
      const std::string& userId = textField(remaining, "user_id");
      if (userId == removed) continue;
      if (!SharingCrypto::trustedMember(collection, remaining, lookup()))
        throw FormatFailure(memberIdentityChanged());
      grants[userId] =
          SharingCrypto::grant(m_identity, remaining, id, version, textField(remaining, "permission"), key);
    }
    // Each item names the revision it was read at: the service refuses the whole rekey when an
    // item was saved meanwhile, instead of overwriting that save with what was read before it.
    Json items = Json::object();
    // Items come from m_items, which holds only the items that decrypted; that is why unreadable
    // items are checked for above.
    for (const Json& item : m_items) {
      if (!record::hasText(item, "collection", id)) continue;
      const std::string& itemId = textField(item, "id");
      const std::int64_t revision = integerFieldRequired(item, "revision");
      items[itemId] = {
          {"revision", revision},
          {"envelope", m_crypto.encryptJson(dataOf(item), key,
                                            SharingCrypto::itemAAD(id, itemId, version, revision + 1))}};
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

QCoro::Task<void> SharingClient::retryOnConflict(std::string collectionId, Attempt attempt,
                                                 std::string subject) {
  // Each round takes the collection from the current loaded state, so after a refresh the attempt
  // sees the new key version, members and invitations.
  const QPointer<SharingClient> self(this);
  constexpr int kAttempts = 3;
  for (int round = 1;; ++round) {
    const std::optional<Json> loaded = collection(collectionId);
    if (!loaded) throw FormatFailure(QStringLiteral("A pasta mudou. Sincronize novamente."));
    bool conflicted = false;
    try {
      auto trying = (this->*attempt)(*loaded, subject);
      co_await trying;
    } catch (const ConflictFailure&) {
      // A conflict on the third round is rethrown. Any other failure leaves the loop at once
      // without a reload.
      if (round == kAttempts) throw;
      conflicted = true;
    }
    if (!conflicted || gone(self)) co_return;
    auto reloading = refresh(m_includeInvitations);
    co_await reloading;
    if (gone(self)) co_return;
  }
}

QCoro::Task<void> SharingClient::offerTransfer(Json collection, Json futureOwner) {
  // The future owner must equal a listed member record as a whole, not only by id.
  const bool futureOwnerListed = std::ranges::any_of(
      arrayField(collection, "members"), [&](const Json& member) { return member == futureOwner; });
  if (!futureOwnerListed) throw FormatFailure(QStringLiteral("A pasta mudou. Sincronize novamente."));
  // Every member, the future owner among them, must have a trusted identity, because the
  // certificate names all of them.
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
  const Json& transfer = objectField(collection, "transfer");
  const auto offered = transfer.find("certificate");
  if (offered == transfer.end())
    throw FormatFailure(QStringLiteral("A transferência mudou. Peça ao dono para reenviar."));
  // The certificate may arrive as JSON text or as an object. Both are parsed to the same form
  // before verification.
  const Json certificate = offered->is_string() ? parseJson(offered->get<std::string>()) : *offered;
  const Json payload = SharingCrypto::verifyOwnershipCertificate(certificate, id);
  const Json& to = objectField(payload, "to");
  // Refused unless the certificate is addressed to this user and this identity, comes from the
  // loaded owner, and was made at the collection's current revision.
  if (!record::hasText(to, "user_id", m_identity.userId()) ||
      SharingCrypto::fingerprint(to) != SharingCrypto::fingerprint(m_identity.publicIdentity) ||
      SharingCrypto::fingerprint(objectField(payload, "from")) !=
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
    // Every current member must appear in the certificate with the same id, permission and
    // fingerprint, so a member added after the offer blocks the transfer.
    const bool listed = std::ranges::any_of(arrayField(payload, "members"), [&](const Json& entry) {
      return record::hasText(entry, "user_id", userId) && record::hasText(entry, "permission", permission) &&
             SharingCrypto::fingerprint(entry) == print;
    });
    if (!listed) throw FormatFailure(QStringLiteral("Os membros mudaram. Peça uma nova transferência."));
    // The accepting user becomes "owner", the former owner is granted "edit", and every other
    // member keeps their permission.
    const std::string granted =
        userId == m_identity.userId() ? "owner" : (permission == "owner" ? "edit" : permission);
    // Grants reuse the loaded key and key version: ownership changes without a rekey.
    grants[userId] = SharingCrypto::grant(m_identity, member, id, keyVersion, granted, key);
  }
  auto accepting = m_inputs.api(
      collectionPath(id, QStringLiteral("/transfer/accept")),
      postCall({{"revision", integerFieldRequired(collection, "revision")}, {"grants", std::move(grants)}}));
  co_await accepting;
}

}  // namespace kd
