#pragma once

#include <QString>
#include <QStringList>
#include <map>

#include "core/json.h"

namespace kd::server {

class Database;
class Request;

// What a caller must be in a collection for a route, from the least to the most rights.
enum class Role { Member, Editor, Owner };

// A collection as one member sees it.
struct Collection {
  QString id;
  QString kind;
  QString ownerId;
  qint64 keyVersion = 0;
  qint64 revision = 0;
  QString permission;  // the caller's: "owner", "edit" or "view"
};

// The collection `id` for the caller: 404 when the id is not a lower-case UUID or the caller is
// not a member (a collection an account does not belong to does not exist for it), 403 when the
// caller's permission is below `role`.
Collection collectionFor(Request& request, const QString& id, Role role);

// 409 unless the request's expected "revision" is the collection's current one.
void requireRevision(const Collection& collection, qint64 expected);
// 409 unless the request's "key_version" is the collection's current one (a rekey came between).
void requireKeyVersion(const Collection& collection, qint64 keyVersion);
// Raises the collection's revision by one (after a change of its members, metadata or owner).
void raiseRevision(Database& db, const QString& collectionId);

// The member ids of a collection, owner included.
QStringList memberIds(Database& db, const QString& collectionId);
// Member records {"user_id", "email", "permission", "box_key", "sign_key", "proof"}, owner first.
Json memberRecords(Database& db, const QString& collectionId);

// 409 when the account already owns as many collections of kind "vault" as it may.
void requireRoomForVault(Database& db, const QString& accountId);

// A KeyGrant {"sealed_key", "signature"} of a request as it will be stored; 400 naming `field`
// when it is not one.
struct Grant {
  QString sealedKey;
  QString signature;
};
Grant checkedGrant(const Json& value, const char* field);

// Grants keyed by user id that name exactly `userIds`: 400 for a list that is not an object of
// grants or holds more entries than a collection has people, 409 when it leaves out or adds a
// member (the member list changed since the caller read it).
std::map<QString, Grant> checkedMemberGrants(const Json& body, const QStringList& userIds);

// Adds or replaces a member's grant for the key version.
void storeMember(Database& db, const QString& collectionId, const QString& accountId,
                 const QString& permission, qint64 keyVersion, const Grant& grant);

// An envelope of the request as the JSON text it is stored as; 400 naming `field` when the value
// is not an envelope.
QString checkedEnvelopeText(const Json& value, const char* field);

// The collection records of a member, oldest first ({"collections"}: each record the client reads
// from the list), or only the one of `collectionId` when it is given.
Json collectionRecords(Database& db, const QString& accountId, const QString& collectionId = {});

}  // namespace kd::server
