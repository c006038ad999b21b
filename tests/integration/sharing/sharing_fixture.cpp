/*
 * Sets up people for sharing tests: each SharingMember pairs a signed-in SessionDevice with a
 * SharingClient whose requests pass through throughTap, so the member's ServiceTap can record
 * request bodies and rewrite replies. The free helpers create members, either a new account or the
 * same person on a second device, and run the steps of joining a collection in the order the
 * service needs them: invite, refresh, pin the inviter, accept, refresh, pin the invitee, then
 * grant. Each step blocks on awaitTask, so a test reads its results right after the call.
 */
#include "sharing_fixture.h"

#include <QTest>

#include "await_task.h"
#include "core/failures.h"
#include "core/json_fields.h"

namespace kd::test {
namespace {

const QString kPassword = QStringLiteral("senha de entrada longa");

using ApiOperation = std::function<QCoro::Task<Json>(QString, ApiCall)>;

// The body is stored before the request is sent, so it is kept even when the request fails. A
// later request to the same path replaces it, and requests without a body leave the map unchanged.
// `alter` edits the reply in place after the service answers and before the client reads it.
QCoro::Task<Json> throughTap(ServiceTap* tap, ApiOperation api, QString path, ApiCall call) {
  if (call.body) tap->sentBodies[path] = *call.body;
  auto sending = api(path, std::move(call));
  Json reply = co_await sending;
  if (tap->alter) tap->alter(path, reply);
  co_return reply;
}

// A person whose device's session is signed in, with a sharing client over it.
std::unique_ptr<SharingMember> withSharingClient(const QString& email,
                                                 std::unique_ptr<SessionDevice> device) {
  auto person = std::make_unique<SharingMember>();
  person->email = email;
  person->device = std::move(device);
  person->renewClient();
  return person;
}

// The identity a record of an invitation states for `userIdKey`.
Json identityIn(const Json& invitation, const char* userIdKey) {
  return {{"user_id", textField(invitation, userIdKey)},
          {"box_key", textField(invitation, "box_key")},
          {"sign_key", textField(invitation, "sign_key")},
          {"proof", textField(invitation, "proof")}};
}

}  // namespace

bool isCollectionList(const QString& path) {
  return path == QStringLiteral("/sharing/collections");
}

// With no id, "/sharing/collections/abc" matches but "/sharing/collections/abc/invite" does not,
// because the text after the prefix contains a '/'.
bool isCollectionDetail(const QString& path, const QString& collectionId) {
  const QString prefix = QStringLiteral("/sharing/collections/");
  if (!collectionId.isEmpty()) return path == prefix + collectionId;
  return path.startsWith(prefix) && !path.mid(prefix.size()).contains(QLatin1Char('/'));
}

// Only Failure is caught; any other exception reaches the caller. An empty failure text becomes a
// placeholder, so a failure is never mistaken for the empty result of a successful step.
QString failureOf(const std::function<void()>& step) {
  try {
    step();
  } catch (const Failure& failure) {
    return failure.text().isEmpty() ? QStringLiteral("(sem texto)") : failure.text();
  }
  return {};
}

std::unique_ptr<SharingClient> SharingMember::newClient() {
  VaultScreenState& state = this->state();
  // Captures the session state by reference. The client is declared after the device, so it is
  // destroyed first and never holds a dangling state.
  ApiOperation api = [&state](QString path, ApiCall call) {
    return state.context().api(path, std::move(call));
  };
  SharingClientInputs inputs;
  // Points to this member's own tap, which lives in the same SharingMember as the client.
  inputs.api = [tap = &tap, api](QString path, ApiCall call) {
    return throughTap(tap, api, std::move(path), std::move(call));
  };
  inputs.userId = *state.userId();
  // Dereferences the root key the session holds now, so a client can be built only while the vault
  // is open.
  inputs.rootKey = &*state.rootKey();
  inputs.keyring = &state.keyring();
  inputs.personalItems = &state.items();
  inputs.crypto = &state.crypto();
  return std::make_unique<SharingClient>(std::move(inputs));
}

void SharingMember::renewClient() {
  client = newClient();
}

Json SharingMember::call(const QString& path, ApiCall call) {
  return awaitTask(state().context().api(path, std::move(call)));
}

// The title is read before `data` is moved. The item is found again by title, so the result is
// null when no item has that title.
Json SharingMember::savePersonal(Json data, std::optional<Json> existing, bool deleted) {
  const std::string title = textOrEmpty(data, "title");
  awaitTask(state().vaultSync().saveItem(std::move(data), std::move(existing), deleted));
  return personal(title).value_or(Json());
}

// Two passes: first an item with this title whose data has no "moved_to", and only if none exists,
// the first item with the title at all.
std::optional<Json> SharingMember::personal(const std::string& title) {
  for (const Json& item : state().items())
    if (item["data"].value("title", std::string()) == title && !item["data"].contains("moved_to"))
      return item;
  for (const Json& item : state().items())
    if (item["data"].value("title", std::string()) == title) return item;
  return std::nullopt;
}

void SharingMember::pin(const Json& identity) {
  savePersonal({{"kind", "trust"},
                {"title", "Identidade verificada"},
                {"owner_id", identity["user_id"]},
                {"identity", identity}});
}

void SharingMember::refresh() {
  awaitTask(client->refresh(true));
}

Json SharingMember::collection(const QString& id) {
  return client->collection(toUtf8(id)).value_or(Json());
}

std::optional<Json> SharingMember::sharedItem(const QString& collectionId, const std::string& title) {
  for (const Json& item : client->items())
    if (item["collection"] == toUtf8(collectionId) && item["data"]["title"] == title) return item;
  return std::nullopt;
}

Json SharingMember::member(const QString& collectionId, const std::string& userId) {
  const Json loaded = collection(collectionId);
  for (const Json& member : loaded["members"])
    if (member["user_id"] == userId) return member;
  return Json();
}

std::unique_ptr<SharingMember> newMember(TestServer& server, const QString& email) {
  auto device = std::make_unique<SessionDevice>(server);
  // Null when the account or its vault could not be created.
  if (accountWithVault(server, *device, email, kPassword).isEmpty()) return nullptr;
  return withSharingClient(email, std::move(device));
}

std::unique_ptr<SharingMember> otherDevice(TestServer& server, SharingMember& person) {
  const QString recovery = recoveryTextOf(*person.device);
  if (recovery.isEmpty()) return nullptr;
  auto device = std::make_unique<SessionDevice>(server);
  signIn(*device, person.email, kPassword);
  VaultScreenState& state = device->state();
  state.setVaultSecret(SecretBytes::fromText(recovery.toStdString()), true);
  // Null when unlock returns failure text or leaves the vault closed.
  if (!device->run([&state] { return state.signIn().unlock(); }).isEmpty() || !state.vaultOpen())
    return nullptr;
  return withSharingClient(person.email, std::move(device));
}

void invite(SharingMember& owner, const QString& collectionId, const QString& email,
            const std::string& permission) {
  owner.call(QStringLiteral("/sharing/collections/") + collectionId + QStringLiteral("/invite"),
             postCall({{"email", toUtf8(email)}, {"permission", permission}}));
}

Json pinInviter(SharingMember& person, const QString& collectionId) {
  // Reads only the invitations the client has already loaded, so the person must refresh first, as
  // joinAsInvitee does.
  for (const Json& received : person.client->invitations()) {
    if (!record::hasText(received, "collection_id", toUtf8(collectionId)) ||
        !record::hasText(received, "state", "pending"))
      continue;
    person.pin(identityIn(received, "owner_id"));
    return received;
  }
  return Json();
}

void acceptInvitation(SharingMember& person, const Json& invitation) {
  person.call(QStringLiteral("/sharing/invitations/") + toQString(textField(invitation, "id")) +
                  QStringLiteral("/respond"),
              postCall({{"accept", true}}));
}

Json pinInvitee(SharingMember& owner, const QString& collectionId, const std::string& userId) {
  const Json collection = owner.collection(collectionId);
  if (!collection.is_object()) return Json();
  // Only an invitation that is both accepted and accepted by `userId` is used; its identity fields
  // are read under "accepted_by".
  for (const Json& sent : arrayField(collection, "invitations")) {
    if (!record::hasText(sent, "accepted_by", userId) || !record::hasText(sent, "state", "accepted"))
      continue;
    owner.pin(identityIn(sent, "accepted_by"));
    return sent;
  }
  return Json();
}

void joinAsInvitee(SharingMember& person, const QString& collectionId) {
  person.refresh();
  const Json invitation = pinInviter(person, collectionId);
  // QVERIFY returns from this function on failure, so the caller keeps running unless it checks
  // whether the test has failed.
  QVERIFY(invitation.is_object());
  acceptInvitation(person, invitation);
}

void addToCollection(SharingMember& owner, const QString& collectionId, SharingMember& person,
                     const std::string& permission) {
  invite(owner, collectionId, person.email, permission);
  joinAsInvitee(person, collectionId);
  // The owner refreshes so the acceptance appears in the collection; grant then uses the
  // collection as loaded after that refresh.
  owner.refresh();
  const Json sent = pinInvitee(owner, collectionId, person.id());
  QVERIFY2(sent.is_object(), "the accepted invitation is not listed for the owner");
  awaitTask(owner.client->grant(owner.collection(collectionId), sent));
}

}  // namespace kd::test
