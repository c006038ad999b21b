#pragma once

#include <QString>
#include <string>

#include "core/json.h"

// Sharing records as the sharing client holds them, for the sharing dialogs' tests and showcase.
namespace kd::test {

inline const QString kOwnerId = QStringLiteral("u-ana");
inline const QString kEditorId = QStringLiteral("u-bruno");
inline const QString kSampleFingerprint = QStringLiteral("3F2A 9C41 0B7E D5A8 61C3 E04F 7A92 B815");

// Ana's shared vault, seen by Ana: two more members, an invitation accepted and one only sent.
inline Json sharedVault() {
  return parseJson(R"({"id":"c1","kind":"vault","permission":"owner","owner_email":"ana@example.com",
    "data":{"title":"Família Lima"},
    "members":[{"user_id":"u-ana","email":"ana@example.com","permission":"owner"},
               {"user_id":"u-bruno","email":"bruno@example.com","permission":"edit"},
               {"user_id":"u-carla","email":"carla.souza@example.com","permission":"view"}],
    "invitations":[{"id":"i1","email":"davi@example.com","permission":"view","state":"accepted",
                    "accepted_by":"u-davi","box_key":"Ym94","sign_key":"c2lnbg==","proof":"cHJvb2Y="},
                   {"id":"i2","email":"elisa@example.com","permission":"edit","state":"pending",
                    "accepted_by":null}],
    "transfer":null})");
}

// The same collection as `permission` sees it, optionally with a transfer to `transferTo`.
inline Json sharedVaultAs(const char* permission, const char* transferTo = nullptr) {
  Json collection = sharedVault();
  collection["permission"] = permission;
  if (transferTo) collection["transfer"] = Json{{"to_user_id", transferTo}, {"revision", 3}};
  return collection;
}

// Ana's vault with twelve more people than above: more lines than the window holds.
inline Json crowdedVault() {
  Json collection = sharedVault();
  for (int person = 1; person <= 12; ++person) {
    const std::string name = "pessoa" + std::to_string(person);
    collection["members"].push_back(
        Json{{"user_id", "u-" + name}, {"email", name + "@example.com"}, {"permission", "view"}});
  }
  return collection;
}

// Invitations Bruno received: one waiting for his answer, one he accepted (waiting for release).
inline Json receivedInvitations() {
  return parseJson(R"([{"id":"r1","owner_id":"u-ana","owner_email":"ana@example.com","permission":"edit",
                         "state":"pending","collection_id":"c1"},
                        {"id":"r2","owner_id":"u-joao","owner_email":"joao.pereira@example.com",
                         "permission":"view","state":"accepted","collection_id":"c2"}])");
}

}  // namespace kd::test
