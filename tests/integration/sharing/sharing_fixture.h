#pragma once

#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "core/json.h"
#include "session_device.h"
#include "vault/sharing_client.h"

namespace kd::test {

// A service that lies: every reply passes through `alter` (when set) before the client reads it,
// and every request body is kept by path, so a test can both forge replies and read what was sent.
struct ServiceTap {
  std::function<void(const QString& path, Json& reply)> alter;
  std::map<QString, Json> sentBodies;
};

// One person of a sharing scenario: a signed-in session on its own device and a sharing client
// over that session, talking to the service through the person's tap.
struct SharingMember {
  QString email;
  std::unique_ptr<SessionDevice> device;
  ServiceTap tap;
  std::unique_ptr<SharingClient> client;

  VaultScreenState& state() { return device->state(); }
  std::string id() { return toUtf8(*state().userId()); }
  // The sharing identity as others see it.
  const Json& identity() const { return client->identity().publicIdentity; }

  // A sharing client of the person's session through the tap, as on another device of theirs.
  std::unique_ptr<SharingClient> newClient();
  // The person's client replaced by a new one, as on a restart: nothing loaded, nothing seen.
  void renewClient();
  // One request with the person's session, untouched by the tap.
  Json call(const QString& path, ApiCall call = {});
  // Saves personal item data and returns the saved item.
  Json savePersonal(Json data, std::optional<Json> existing = std::nullopt, bool deleted = false);
  // The personal item with this title (deleted ones included).
  std::optional<Json> personal(const std::string& title);
  // Confirms an identity: a trust record in the personal vault.
  void pin(const Json& identity);
  void refresh();
  Json collection(const QString& id);
  // The loaded shared item of the collection with this title.
  std::optional<Json> sharedItem(const QString& collectionId, const std::string& title);
  Json member(const QString& collectionId, const std::string& userId);
};

// A new account with a vault on its own device, signed in, with a sharing client.
std::unique_ptr<SharingMember> newMember(TestServer& server, const QString& email);
// The same person on a second device, which opens the vault with the recovery key.
std::unique_ptr<SharingMember> otherDevice(TestServer& server, SharingMember& person);

// The steps of joining a collection, each on the state the person last refreshed.
// The owner invites the person by e-mail.
void invite(SharingMember& owner, const QString& collectionId, const QString& email,
            const std::string& permission);
// The person's pending invitation to the collection, its owner pinned from it; null when none.
Json pinInviter(SharingMember& person, const QString& collectionId);
void acceptInvitation(SharingMember& person, const Json& invitation);
// The owner's accepted invitation of `userId` to the collection, the person pinned from it; null
// when none.
Json pinInvitee(SharingMember& owner, const QString& collectionId, const std::string& userId);

// The person refreshes, pins the owner from its pending invitation to the collection and accepts.
void joinAsInvitee(SharingMember& person, const QString& collectionId);

// The owner invites the person; the person pins the owner from the invitation and accepts; the
// owner pins the person and grants the key.
void addToCollection(SharingMember& owner, const QString& collectionId, SharingMember& person,
                     const std::string& permission);

// Whether a request path is the collection list, or the detail of a collection (of any, or of
// `collectionId` when it is given).
bool isCollectionList(const QString& path);
bool isCollectionDetail(const QString& path, const QString& collectionId = {});

// The failure's text, or "" when `step` succeeds.
QString failureOf(const std::function<void()>& step);

}  // namespace kd::test
