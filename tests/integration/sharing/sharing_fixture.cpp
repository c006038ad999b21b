#include "sharing_fixture.h"

#include <QTest>

#include "await_task.h"
#include "core/failures.h"
#include "core/json_fields.h"

namespace kd::test {
namespace {

const QString kPassword = QStringLiteral("senha de entrada longa");

using ApiOperation = std::function<QCoro::Task<Json>(QString, ApiCall)>;

QCoro::Task<Json> throughTap(ServiceTap* tap, ApiOperation api, QString path, ApiCall call) {
  if (call.body) tap->sentBodies[path] = *call.body;
  auto sending = api(path, std::move(call));
  Json reply = co_await sending;
  if (tap->alter) tap->alter(path, reply);
  co_return reply;
}

}  // namespace

QString failureOf(const std::function<void()>& step) {
  try {
    step();
  } catch (const Failure& failure) {
    return failure.text().isEmpty() ? QStringLiteral("(sem texto)") : failure.text();
  }
  return {};
}

Json SharingMember::call(const QString& path, ApiCall call) {
  return awaitTask(state().context().api(path, std::move(call)));
}

Json SharingMember::savePersonal(Json data, std::optional<Json> existing, bool deleted) {
  const std::string title = textOrEmpty(data, "title");
  awaitTask(state().vaultSync().saveItem(std::move(data), std::move(existing), deleted));
  return personal(title).value_or(Json());
}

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
  auto person = std::make_unique<SharingMember>();
  person->email = email;
  person->device = std::make_unique<SessionDevice>(server);
  if (accountWithVault(server, *person->device, email, kPassword).isEmpty()) return nullptr;
  VaultScreenState& state = person->state();
  ApiOperation api = [&state](QString path, ApiCall call) {
    return state.context().api(path, std::move(call));
  };
  SharingClientInputs inputs;
  inputs.api = [tap = &person->tap, api](QString path, ApiCall call) {
    return throughTap(tap, api, std::move(path), std::move(call));
  };
  inputs.userId = *state.userId();
  inputs.rootKey = &*state.rootKey();
  inputs.keyring = &state.keyring();
  inputs.personalItems = &state.items();
  inputs.crypto = &state.crypto();
  person->client = std::make_unique<SharingClient>(std::move(inputs));
  return person;
}

void addToCollection(SharingMember& owner, const QString& collectionId, SharingMember& person,
                     const std::string& permission) {
  const QString base = QStringLiteral("/sharing/collections/") + collectionId;
  owner.call(base + QStringLiteral("/invite"),
             postCall({{"email", toUtf8(person.email)}, {"permission", permission}}));

  person.refresh();
  Json invitation;
  for (const Json& received : person.client->invitations())
    if (received["state"] == "pending") invitation = received;
  QVERIFY(invitation.is_object());
  person.pin({{"user_id", invitation["owner_id"]},
              {"box_key", invitation["box_key"]},
              {"sign_key", invitation["sign_key"]},
              {"proof", invitation["proof"]}});
  person.call(QStringLiteral("/sharing/invitations/") + toQString(invitation["id"].get<std::string>()) +
                  QStringLiteral("/respond"),
              postCall({{"accept", true}}));

  owner.refresh();
  const Json collection = owner.collection(collectionId);
  for (const Json& sent : collection["invitations"]) {
    if (sent["accepted_by"] != person.id() || sent["state"] != "accepted") continue;
    owner.pin({{"user_id", sent["accepted_by"]},
               {"box_key", sent["box_key"]},
               {"sign_key", sent["sign_key"]},
               {"proof", sent["proof"]}});
    awaitTask(owner.client->grant(collection, sent));
    return;
  }
  QFAIL("the accepted invitation is not listed for the owner");
}

}  // namespace kd::test
