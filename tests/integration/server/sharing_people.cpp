/*
 * Makes people and request bodies for sharing tests. addSharingPerson creates an account with a
 * fixed password, signs a new ServiceCaller in and publishes an identity signed with a fresh
 * libsodium signing key. The body helpers fill the shapes the service checks with random bytes.
 * acceptedInvitation and addMember walk invite, accept and grant in that order, each returning an
 * empty id as soon as a reply is not 200; addMember reads the collection's current key_version
 * through listed before granting.
 */
#include "sharing_people.h"

#include <sodium.h>

#include <QRandomGenerator>

namespace kd::test {
namespace {

// The password every person made here is created and signs in with.
const QString kPassword = QStringLiteral("senha-de-entrada-1");

QByteArray randomBytes(int count) {
  QByteArray bytes(count, Qt::Uninitialized);
  randombytes_buf(bytes.data(), static_cast<size_t>(bytes.size()));
  return bytes;
}

}  // namespace

Json sharingIdentity(const QString& userId) {
  // libsodium reports failure below zero; it may be called each time, as later calls only report
  // that it is already set up.
  if (sodium_init() < 0) return nullptr;
  QByteArray signPublic(crypto_sign_PUBLICKEYBYTES, Qt::Uninitialized);
  QByteArray signSecret(crypto_sign_SECRETKEYBYTES, Qt::Uninitialized);
  crypto_sign_keypair(reinterpret_cast<unsigned char*>(signPublic.data()),
                      reinterpret_cast<unsigned char*>(signSecret.data()));
  // Only the shape of a box key: the matching secret is never made, so nothing sealed to it can be
  // opened.
  const QByteArray boxKey = randomBytes(32).toBase64();
  const QByteArray signKey = signPublic.toBase64();
  // The proof binds both public keys to the user id: a fixed prefix, the id and the two base64
  // keys joined by colons.
  const QByteArray message = "kd:identity:1:" + userId.toUtf8() + ':' + boxKey + ':' + signKey;
  QByteArray proof(crypto_sign_BYTES, Qt::Uninitialized);
  // A detached signature of crypto_sign_BYTES; the length output is not needed, hence null.
  crypto_sign_detached(reinterpret_cast<unsigned char*>(proof.data()), nullptr,
                       reinterpret_cast<const unsigned char*>(message.constData()),
                       static_cast<unsigned long long>(message.size()),
                       reinterpret_cast<const unsigned char*>(signSecret.constData()));
  // The secret signing key is dropped here; nothing later signs with it.
  return {{"user_id", toUtf8(userId)},
          {"box_key", boxKey.toStdString()},
          {"sign_key", signKey.toStdString()},
          {"proof", proof.toBase64().toStdString()}};
}

Json testGrant() {
  return {{"sealed_key", randomBytes(200).toBase64().toStdString()},
          {"signature", randomBytes(64).toBase64().toStdString()}};
}

Json grantBody(qint64 keyVersion) {
  Json grant = testGrant();
  grant["key_version"] = keyVersion;
  return grant;
}

Json rekeyedItems(const Json& detail, int envelopeBytes) {
  Json items = Json::object();
  // Items are keyed by their id, each keeping the revision from the detail so the service sees the
  // revision it holds.
  for (const Json& item : detail["items"])
    items[item["id"].get<std::string>()] = {{"revision", item["revision"]},
                                            {"envelope", testEnvelope(envelopeBytes)}};
  return items;
}

std::unique_ptr<SharingPerson> addSharingPerson(TestServer& server, const QString& email) {
  auto person = std::make_unique<SharingPerson>();
  person->email = email;
  person->id = server.addAccount(email, kPassword);
  // An empty id means the account could not be created.
  if (person->id.isEmpty()) return nullptr;
  person->caller = std::make_unique<ServiceCaller>(server);
  if (person->caller->signIn(email, kPassword).status != 200) return nullptr;
  // Signed for the id the service assigned, not the e-mail.
  person->identity = sharingIdentity(person->id);
  if (person->caller->post(QStringLiteral("/sharing/identity"), person->identity).status != 200)
    return nullptr;
  return person;
}

Json newCollection(const QString& id, const QString& kind, const QStringList& itemIds) {
  Json items = Json::array();
  for (const QString& itemId : itemIds)
    items.push_back({{"id", toUtf8(itemId)}, {"envelope", testEnvelope()}});
  return {{"id", toUtf8(id)},     {"kind", toUtf8(kind)}, {"metadata", testEnvelope()},
          {"grant", testGrant()}, {"items", items},       {"source_deletions", Json::array()}};
}

Json listed(SharingPerson& person, const QString& collectionId) {
  const Json list = person.caller->get(QStringLiteral("/sharing/collections")).body["collections"];
  for (const Json& record : list)
    if (record["id"] == toUtf8(collectionId)) return record;
  return nullptr;
}

QString acceptedInvitation(SharingPerson& owner, const QString& collectionId, SharingPerson& person,
                           const QString& permission) {
  const ServiceReply invited =
      owner.caller->post(QStringLiteral("/sharing/collections/%1/invite").arg(collectionId),
                         {{"email", toUtf8(person.email)}, {"permission", toUtf8(permission)}});
  if (invited.status != 200) return {};
  // The invitee answers under the invitation's id from the owner's reply.
  const QString invitationId = toQString(invited.body["id"].get<std::string>());
  const QString respond = QStringLiteral("/sharing/invitations/%1/respond").arg(invitationId);
  // Accepted through the invitee's own caller, so with their token.
  if (person.caller->post(respond, {{"accept", true}}).status != 200) return {};
  return invitationId;
}

QString addMember(SharingPerson& owner, const QString& collectionId, SharingPerson& person,
                  const QString& permission) {
  const QString invitationId = acceptedInvitation(owner, collectionId, person, permission);
  // Read from the owner's list to learn the collection's current key version.
  const Json collection = listed(owner, collectionId);
  // Both results are checked only after both calls have been made.
  if (invitationId.isEmpty() || collection.is_null()) return {};
  const QString grant =
      QStringLiteral("/sharing/collections/%1/invitations/%2/grant").arg(collectionId, invitationId);
  // The grant is made for that key version.
  if (owner.caller->post(grant, grantBody(collection["key_version"].get<qint64>())).status != 200) return {};
  return invitationId;
}

}  // namespace kd::test
