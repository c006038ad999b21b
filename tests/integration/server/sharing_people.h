#pragma once

#include <QString>
#include <QStringList>
#include <memory>

#include "core/json.h"
#include "service_caller.h"

namespace kd::test {

// An account of a test's service, signed in, with a published sharing identity.
struct SharingPerson {
  QString id;
  QString email;
  std::unique_ptr<ServiceCaller> caller;
  Json identity;
};

// A valid self-signed identity record of the user with fresh random keys (null when libsodium
// cannot start).
Json sharingIdentity(const QString& userId);
// A record of the KeyGrant shape; its bytes are random, nothing opens it.
Json testGrant();
// The body of a grant to an invitee: a test grant made for `keyVersion`.
Json grantBody(qint64 keyVersion);
// The "items" of a rekey: every item of the collection's detail at the revision the service holds,
// each with a new envelope.
Json rekeyedItems(const Json& detail, int envelopeBytes = 32);

// Creates the account, signs in and publishes an identity; nullptr when a step fails.
std::unique_ptr<SharingPerson> addSharingPerson(TestServer& server, const QString& email);

// The body that creates a collection of `kind` holding `itemIds`.
Json newCollection(const QString& id, const QString& kind = QStringLiteral("folder"),
                   const QStringList& itemIds = {});

// The record of `collectionId` in the person's collection list, or null.
Json listed(SharingPerson& person, const QString& collectionId);

// Invites the person with `permission` and lets them accept. The id of the invitation, or an
// empty text when a step failed.
QString acceptedInvitation(SharingPerson& owner, const QString& collectionId, SharingPerson& person,
                           const QString& permission);
// Invites the person, lets them accept and grants them the key for its current version: the
// person becomes a member with `permission`. The id of the invitation, or an empty text when a
// step failed.
QString addMember(SharingPerson& owner, const QString& collectionId, SharingPerson& person,
                  const QString& permission);

}  // namespace kd::test
