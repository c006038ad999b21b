/*
 * Loads the user's shared collections and saves shared items. refresh first publishes the identity
 * and lists the collections. It then opens each collection's key through openCollection, but only
 * when the owner is trusted, and fetches each collection's detail. It checks the detail's signed
 * fields against the list record and decrypts the items. Before the whole new state replaces the
 * old one at once, it checks the collection and item marks against the device ledger. save
 * encrypts one item under the loaded key, with associated data tying it to the collection, the
 * item, the key version and the new revision. Owner trust comes from trust records among the
 * personal items, found by trustedIdentity.
 */
#include "vault/sharing_client.h"

#include <array>

#include "core/failures.h"
#include "core/ids.h"
#include "core/json_fields.h"
#include "vault/entry.h"

namespace kd {
namespace {

QString collectionPath(const std::string& collectionId) {
  return QStringLiteral("/sharing/collections/") + toQString(collectionId);
}

// Keys of the list record that the owner's grant and certificates vouch for, and that the detail
// reply must therefore repeat unchanged when it carries them.
constexpr std::array kSignedKeys = {
    "id",        "kind",     "permission",    "key_version",    "sealed_key",
    "signature", "owner_id", "owner_box_key", "owner_sign_key", "owner_proof"};

// The same sentence serves every mismatch between signed and served data. It can promise that
// nothing changed because refresh throws it before any member is replaced.
QString contradicted() {
  return QStringLiteral(
      "O serviço enviou dados do compartilhamento que não conferem com os assinados. "
      "Nada foi alterado.");
}

// What the ledger checks of one loaded collection: its marks and its items' ids, revisions and
// deleted flags.
struct SeenCollection {
  std::string id;
  // With revision, the marks the ledger compares to what this device saw before, to refuse an
  // older state.
  std::int64_t keyVersion = 0;
  std::int64_t revision = 0;
  // One {"id", "revision", "deleted"} object per detail item, in the detail's order.
  Json items = Json::array();
};

// The owner's identity as the collection list states it.
Json ownerOf(const Json& record) {
  // Taken from the list record. The detail may only repeat these owner_* fields unchanged, as the
  // kSignedKeys check in refresh enforces.
  return {{"user_id", textField(record, "owner_id")},
          {"box_key", textField(record, "owner_box_key")},
          {"sign_key", textField(record, "owner_sign_key")},
          {"proof", textField(record, "owner_proof")}};
}

}  // namespace

// The initializers run in declaration order: m_crypto reads the moved m_inputs, and m_identity
// needs m_crypto, so that member order must hold. Without readLedger the ledger starts as an empty
// object.
SharingClient::SharingClient(SharingClientInputs inputs, QObject* parent)
    : QObject(parent),
      m_inputs(std::move(inputs)),
      m_crypto(*m_inputs.crypto),
      m_identity(m_crypto.identity(*m_inputs.rootKey, toUtf8(m_inputs.userId))),
      m_ledger(m_inputs.readLedger ? m_inputs.readLedger() : Json::object()) {}

SharingClient::~SharingClient() {
  dispose();
}

// Setting m_disposed first makes every suspended coroutine's gone() check stop it after its next
// await, so no result is written back into a disposed client.
void SharingClient::dispose() {
  m_disposed = true;
  m_keys.clear();
  m_identity.dispose();
  m_collections = Json::array();
  m_items = Json::array();
  m_invitations = Json::array();
  m_unreadableIds.clear();
}

// Without a storeLedger callback the ledger lasts only as long as this client.
void SharingClient::storeLedger() const {
  if (m_inputs.storeLedger) m_inputs.storeLedger(m_ledger.document());
}

// The user's own id answers with the own public identity. Otherwise the first non-deleted trust
// record whose owner_id matches decides. If that record has no "identity", the answer is empty,
// and later records are not consulted.
std::optional<Json> SharingClient::trustedIdentity(const std::string& userId) const {
  if (userId == m_identity.userId()) return m_identity.publicIdentity;
  for (const Json& item : *m_inputs.personalItems) {
    if (record::isTrue(item, "deleted")) continue;
    const auto data = item.find("data");
    if (data == item.end() || !record::hasText(*data, "kind", "trust") ||
        !record::hasText(*data, "owner_id", userId))
      continue;
    const auto identity = data->find("identity");
    return identity != data->end() ? std::optional<Json>(*identity) : std::nullopt;
  }
  return std::nullopt;
}

IdentityLookup SharingClient::lookup() const {
  // The lambda captures this, so the lookup must not outlive the client.
  return [this](const std::string& userId) { return trustedIdentity(userId); };
}

std::optional<Json> SharingClient::collection(const std::string& id) const {
  for (const Json& loaded : m_collections)
    if (record::hasText(loaded, "id", id)) return loaded;
  return std::nullopt;
}

// A missing or emptied key means the collection is not in the latest completed refresh, so callers
// are told to sync rather than use a stale key.
const GuardedKey& SharingClient::keyOf(const std::string& collectionId) const {
  const auto found = m_keys.find(collectionId);
  if (found == m_keys.end() || !found->second.holdsKey())
    throw FormatFailure(QStringLiteral("A pasta mudou. Sincronize novamente."));
  return found->second;
}

GuardedKey SharingClient::openCollection(const Json& record, const Json& owner, Json& data) const {
  // Owner trust is checked before the grant is opened, so no key is opened from an unconfirmed
  // owner. The metadata's associated data then binds the collection id and key version.
  if (!SharingCrypto::trustedOwner(record, owner, lookup()))
    throw FormatFailure(QStringLiteral(
        "Confirme a identidade do proprietário no convite antes de abrir o compartilhamento."));
  GuardedKey key = SharingCrypto::openGrant(m_identity, owner, record);
  data = m_crypto.decryptJson(
      objectField(record, "metadata"), key,
      SharingCrypto::collectionAAD(textField(record, "id"), integerFieldRequired(record, "key_version")));
  // Collections made since the kind entered the metadata vouch for their kind there.
  const auto kind = data.find("kind");
  // Metadata without a kind passes. When a kind is present it must be a string equal to the
  // record's kind. For example, metadata "vault" under a record saying "folder" is refused.
  if (kind != data.end() &&
      (!kind->is_string() || !record::hasText(record, "kind", kind->get<std::string>())))
    throw FormatFailure(contradicted());
  return key;
}

void SharingClient::decryptItems(const Json& detail, const std::string& collectionId,
                                 const std::string& permission, const GuardedKey& key, Json& items,
                                 QStringList& unreadable) const {
  for (const Json& record : arrayField(detail, "items")) {
    const std::string& itemId = textField(record, "id");
    // The associated data binds collection, item id, key version and revision, so an envelope
    // served for another item or revision does not decrypt and lands in `unreadable`.
    const std::string aad =
        SharingCrypto::itemAAD(collectionId, itemId, integerFieldRequired(record, "key_version"),
                               integerFieldRequired(record, "revision"));
    Json item = record;
    try {
      item["data"] = normalizeEntry(m_crypto.decryptJson(objectField(record, "envelope"), key, aad));
    } catch (const Failure&) {
      // One damaged item does not take the collection's other items with it.
      unreadable.append(toQString(itemId));
      continue;
    }
    // Stamped only after decryption succeeds, so every entry in items() names its collection and
    // the list record's permission.
    item["collection"] = collectionId;
    item["permission"] = permission;
    items.push_back(std::move(item));
  }
}

QCoro::Task<void> SharingClient::refresh(bool includeInvitations) {
  const QPointer<SharingClient> self(this);
  // Remembered so that the reload in retryOnConflict asks for invitations the same way.
  m_includeInvitations = includeInvitations;
  // The identity is published before anything is read. Every await below is followed by a
  // gone(self) check, because the client may be disposed or destroyed meanwhile.
  auto publishing = m_inputs.api(QStringLiteral("/sharing/identity"), postCall(m_identity.publicIdentity));
  co_await publishing;
  if (gone(self)) co_return;
  auto listing = m_inputs.api(QStringLiteral("/sharing/collections"), ApiCall{});
  const Json list = co_await listing;
  if (gone(self)) co_return;
  Json invitations = Json::array();
  if (includeInvitations) {
    auto inviting = m_inputs.api(QStringLiteral("/sharing/invitations"), ApiCall{});
    const Json reply = co_await inviting;
    if (gone(self)) co_return;
    for (const Json& invitation : arrayField(reply, "invitations")) {
      // One malformed invitation fails the whole refresh before any state is touched.
      if (!invitation.is_object()) throw TypeFailure(QStringLiteral("Registro malformado: invitations."));
      invitations.push_back(invitation);
    }
  }

  // The new state is built aside: a failure or a dispose on the way frees its keys with it.
  KeyMap keys;
  Json collections = Json::array();
  Json items = Json::array();
  QStringList unreadable;
  std::vector<SeenCollection> seen;
  for (const Json& record : arrayField(list, "collections")) {
    const Json owner = ownerOf(record);
    Json data;
    const std::string& id = textField(record, "id");
    // The key is kept in the local map, so an early return or a throw frees it along with the rest
    // of the new state.
    keys[id] = openCollection(record, owner, data);
    auto detailing = m_inputs.api(collectionPath(id), ApiCall{});
    const Json detail = co_await detailing;
    if (gone(self)) co_return;
    // A detail whose key version differs from the list means a rekey happened between the two
    // calls, so this refresh is dropped.
    if (record::integerField(detail, "key_version") != integerFieldRequired(record, "key_version"))
      throw FormatFailure(QStringLiteral("A pasta mudou. Sincronize novamente."));
    // Each signed key that the detail carries must exist in the record with an equal value. Keys
    // absent from the detail are not compared.
    for (const char* key : kSignedKeys) {
      const auto value = detail.find(key);
      if (value != detail.end() && (!record.contains(key) || record.at(key) != *value))
        throw FormatFailure(contradicted());
    }
    Json collection = record;
    // Detail fields overwrite the record's. For the signed keys the values were just shown to be
    // equal, so only unsigned fields can differ.
    for (const auto& [key, value] : detail.items()) collection[key] = value;
    collection["data"] = std::move(data);
    collection["owner"] = owner;
    SeenCollection marks{id, integerFieldRequired(collection, "key_version"),
                         integerFieldRequired(collection, "revision"), Json::array()};
    for (const Json& item : arrayField(detail, "items"))
      marks.items.push_back({{"id", textField(item, "id")},
                             {"revision", integerFieldRequired(item, "revision")},
                             {"deleted", booleanField(item, "deleted")}});
    // The permission comes from the signed list record, not from the detail.
    decryptItems(detail, id, textField(record, "permission"), keys[id], items, unreadable);
    collections.push_back(std::move(collection));
    seen.push_back(std::move(marks));
  }
  // Checked against what this device saw by the time this state would replace the current one,
  // so that an older reply finishing after a newer one is refused too.
  SharingLedger ledger = m_ledger;
  // A rollback throws here, while only the copy has been updated, so m_ledger and the loaded state
  // stay as they were.
  for (const SeenCollection& marks : seen) {
    ledger.checkCollection(marks.id, marks.keyVersion, marks.revision);
    ledger.checkItems(marks.id, marks.items);
    ledger.record(marks.id, marks.keyVersion, marks.revision, marks.items);
  }
  // The new state is assigned only after every check has passed, and the old keys are released by
  // this assignment.
  m_keys = std::move(keys);
  m_collections = std::move(collections);
  m_items = std::move(items);
  m_unreadableIds = std::move(unreadable);
  m_invitations = std::move(invitations);
  // The ledger is written only when recording changed it, so a refresh that brings nothing new
  // does not store anything.
  if (ledger.document() != m_ledger.document()) {
    m_ledger = std::move(ledger);
    storeLedger();
  }
}

QCoro::Task<void> SharingClient::save(Json data, std::optional<Json> existing, QString collectionId,
                                      bool deleted) {
  const std::string id = toUtf8(collectionId);
  // Both the collection and its key must come from the latest refresh, or the save is refused with
  // a request to sync.
  const std::optional<Json> loaded = collection(id);
  if (!loaded) throw FormatFailure(QStringLiteral("A pasta mudou. Sincronize novamente."));
  const GuardedKey& key = keyOf(id);
  const std::string itemId = existing ? textField(*existing, "id") : newUuid();
  // A new item is saved at revision 1. An existing item read at revision 4 is saved at 5, and 4 is
  // sent as the base revision it was read at.
  const std::int64_t revision = (existing ? integerFieldRequired(*existing, "revision") : 0) + 1;
  const std::int64_t keyVersion = integerFieldRequired(*loaded, "key_version");
  // Only collections of kind "vault" keep folder placement. Elsewhere the folder fields are
  // cleared before encryption.
  if (!record::hasText(*loaded, "kind", "vault")) {
    data["folder_id"] = "";
    data["folder_ids"] = Json::array();
  }
  ApiCall call;
  call.method = "PUT";
  call.body = Json{{"revision", revision - 1},
                   {"key_version", keyVersion},
                   {"deleted", deleted},
                   {"envelope", m_crypto.encryptJson(
                                    data, key, SharingCrypto::itemAAD(id, itemId, keyVersion, revision))}};
  auto saving =
      m_inputs.api(collectionPath(id) + QStringLiteral("/items/") + toQString(itemId), std::move(call));
  co_await saving;
}

}  // namespace kd
