#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "core/json.h"
#include "crypto/guarded_key.h"
#include "crypto/sharing_crypto.h"
#include "net/api_client.h"
#include "vault/sharing_ledger.h"

namespace kd {

class VaultCrypto;

// What the sharing client works with. The pointers belong to the session and outlive the client.
struct SharingClientInputs {
  // One request to the service with the session's token.
  std::function<QCoro::Task<Json>(QString path, ApiCall call)> api;
  QString userId;
  // The vault root key: moved personal items are re-encrypted under it.
  const GuardedKey* rootKey = nullptr;
  // The session's current key ring (its "key_id" enters the moved items' associated data).
  const std::optional<Json>* keyring = nullptr;
  // The session's personal items ({"id", "revision", "deleted", "data"}): trust records live there.
  const Json* personalItems = nullptr;
  const VaultCrypto* crypto = nullptr;
  // This device's sharing ledger of the user (see SharingLedger): read once at creation, stored
  // after every change. Either may be empty; nothing is then kept between runs.
  std::function<Json()> readLedger;
  std::function<void(const Json&)> storeLedger;
};

// The vault workspace's connection to sharing: it publishes the user's identity, loads the
// collections the user belongs to (opening each key only from an owner the user trusts),
// decrypts their metadata and items, keeps the invitations received, and makes every change
// that needs a key: creating collections, saving shared items, granting, removing a member with
// a new key, and handing ownership over.
//
// Opened collection keys live in guarded memory until the next completed refresh replaces them
// or dispose() frees them. Operations still waiting for the service when the client is disposed
// or destroyed drop their results and free what they opened.
class SharingClient : public QObject {
  Q_OBJECT

 public:
  // Derives the sharing identity at once (libsodium failures propagate to the creator).
  explicit SharingClient(SharingClientInputs inputs, QObject* parent = nullptr);
  ~SharingClient() override;

  // Publishes the identity and replaces collections, items, keys and (when asked) invitations
  // in one step; on any failure the previous state stays. A state older than one this device saw
  // is refused (SharingLedger::rolledBack()); an item that does not decrypt is left out and
  // named by unreadableIds().
  [[nodiscard]] QCoro::Task<void> refresh(bool includeInvitations);
  // The identity this user trusts for `userId`: the own one, else the first non-deleted trust
  // record's.
  std::optional<Json> trustedIdentity(const std::string& userId) const;
  // A new collection named `title`; with `item` a folder, its filed items move into it; with any
  // other item, that item alone. The new collection's id.
  [[nodiscard]] QCoro::Task<QString> create(QString title, std::optional<Json> item, bool vault = false);
  // Encrypts and uploads shared item data (a new item when `existing` is none).
  [[nodiscard]] QCoro::Task<void> save(Json data, std::optional<Json> existing, QString collectionId,
                                       bool deleted);
  // Renames a collection: its metadata with the new title, under the collection's key.
  [[nodiscard]] QCoro::Task<void> rename(Json collection, QString title);
  // Invites a person by e-mail; the permission chosen here is what the grant will sign.
  [[nodiscard]] QCoro::Task<void> invite(Json collection, QString email, QString permission);
  // The permission a grant for `invitation` signs: the one chosen when inviting from this
  // device, else the one the invitation reports. Refuses an invitation whose reported permission
  // differs from the chosen one.
  std::string grantPermission(const Json& collection, const Json& invitation) const;
  // Grants the collection's key to the person who accepted `invitation`, whose identity the user
  // confirmed. When a new key came between, reads again and grants under it.
  [[nodiscard]] QCoro::Task<void> grant(const Json& collection, const Json& invitation);
  // Removes a member: a new key for every remaining member, every item re-encrypted at the
  // revision it was read at. When an item or the members changed meanwhile, reads again and
  // repeats the removal.
  [[nodiscard]] QCoro::Task<void> revoke(const Json& collection, const Json& member);
  // Offers ownership to a member, with a certificate naming every current member.
  [[nodiscard]] QCoro::Task<void> offerTransfer(Json collection, Json futureOwner);
  // Takes over a collection whose transfer is addressed to this user.
  [[nodiscard]] QCoro::Task<void> acceptTransfer(Json collection);
  // Final: frees every key and the identity, empties the lists.
  void dispose();

  const SharingIdentity& identity() const { return m_identity; }
  const SharingCrypto& crypto() const { return m_crypto; }
  // {"collections"}: each collection record overlaid with its detail, plus "data" and "owner".
  const Json& collections() const { return m_collections; }
  // Every item of every loaded collection, with "collection", "permission" and "data".
  const Json& items() const { return m_items; }
  const Json& invitations() const { return m_invitations; }
  // The ids of the loaded collections' items that did not decrypt; they are not in items().
  const QStringList& unreadableIds() const { return m_unreadableIds; }
  // The loaded collection with this id, or none.
  std::optional<Json> collection(const std::string& id) const;
  bool disposed() const { return m_disposed; }

 private:
  using KeyMap = std::map<std::string, GuardedKey>;

  static bool gone(const QPointer<SharingClient>& self) { return !self || self->m_disposed; }
  IdentityLookup lookup() const;
  const GuardedKey& keyOf(const std::string& collectionId) const;
  // Checks, opens and decrypts one collection of the list; the detail call is the caller's.
  GuardedKey openCollection(const Json& record, const Json& owner, Json& data) const;
  // Appends the detail's items that decrypt to `items` and names the others in `unreadable`.
  void decryptItems(const Json& detail, const std::string& collectionId, const std::string& permission,
                    const GuardedKey& key, Json& items, QStringList& unreadable) const;
  Json sourceDeletions(const Json& records, const std::string& collectionId) const;
  void storeLedger() const;
  // One try of a change to a loaded collection, about `subject` (an invitation id, a member id).
  using Attempt = QCoro::Task<void> (SharingClient::*)(Json collection, std::string subject);
  // Runs `attempt` on the loaded collection; when the service answers that the collection changed
  // meanwhile, reads everything again and runs it on the new state, a few times at most.
  [[nodiscard]] QCoro::Task<void> retryOnConflict(std::string collectionId, Attempt attempt,
                                                  std::string subject);
  [[nodiscard]] QCoro::Task<void> sendGrant(Json collection, std::string invitationId);
  [[nodiscard]] QCoro::Task<void> sendRekey(Json collection, std::string removedId);

  SharingClientInputs m_inputs;
  SharingCrypto m_crypto;
  SharingIdentity m_identity;
  bool m_disposed = false;
  Json m_collections = Json::array();
  Json m_items = Json::array();
  Json m_invitations = Json::array();
  QStringList m_unreadableIds;
  KeyMap m_keys;
  SharingLedger m_ledger;
  bool m_includeInvitations = false;
};

}  // namespace kd
