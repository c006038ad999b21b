#pragma once

#include <QString>
#include <optional>

#include "core/json.h"

namespace kd::server {

class Database;

// An invitation to a collection: "pending" until the invitee accepts, then "accepted" with the
// accepting account, until the owner grants the key (the invitee becomes a member) or cancels it.
struct Invitation {
  QString id;
  QString collectionId;
  QString email;
  QString permission;
  QString state;
  QString acceptedBy;  // empty while pending
};

// The invitation `id` of the collection, or none.
std::optional<Invitation> findInvitation(Database& db, const QString& collectionId, const QString& id);

// The owner's view of a collection's invitations: {"id", "email", "permission", "state",
// "accepted_by", "box_key", "sign_key", "proof"} (the identity of the accepting account; null
// while pending), oldest first.
Json sentInvitations(Database& db, const QString& collectionId);

// Members and open invitations of a collection together.
int peopleCount(Database& db, const QString& collectionId);

}  // namespace kd::server
