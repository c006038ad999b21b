/*
 * Reads collection invitations: a single invitation scoped to its collection, the owner's list of
 * them joined with the identities of accepting accounts, and the head count that caps a
 * collection.
 */
#include "server/sharing/invitations.h"

#include "server/sharing/identities.h"
#include "server/store/database.h"

namespace kd::server {

std::optional<Invitation> findInvitation(Database& db, const QString& collectionId, const QString& id) {
  SqlQuery q =
      db.query(QStringLiteral("SELECT email, permission, state, accepted_by FROM collection_invitations"
                              " WHERE id = ? AND collection_id = ?"));
  // Requiring collection_id as well means an id that belongs to another collection reads as none.
  q.bind(id).bind(collectionId).exec();
  if (!q.next()) return std::nullopt;
  return Invitation{id, collectionId, q.text(0), q.text(1), q.text(2), q.text(3)};
}

Json sentInvitations(Database& db, const QString& collectionId) {
  // The identity is joined on accepted_by, so a pending invitation, which has no accepting
  // account, gets null identity fields.
  SqlQuery q = db.query(QStringLiteral(
      "SELECT v.id, v.email, v.permission, v.state, v.accepted_by, i.box_key, i.sign_key, i.proof"
      " FROM collection_invitations v LEFT JOIN sharing_identities i ON i.account_id = v.accepted_by"
      " WHERE v.collection_id = ? ORDER BY v.created_at, v.id"));
  q.bind(collectionId).exec();
  Json invitations = Json::array();
  while (q.next()) {
    Json invitation = {{"id", toUtf8(q.text(0))},
                       {"email", toUtf8(q.text(1))},
                       {"permission", toUtf8(q.text(2))},
                       {"state", toUtf8(q.text(3))},
                       {"accepted_by", q.isNull(4) ? Json(nullptr) : Json(toUtf8(q.text(4)))}};
    // Columns 5 to 7 hold box_key, sign_key and proof.
    addIdentityFields(invitation, q, 5);
    invitations.push_back(std::move(invitation));
  }
  return invitations;
}

int peopleCount(Database& db, const QString& collectionId) {
  // Both counts come from one statement, and invitations are counted in every state. For example,
  // 3 members and 2 invitations give 5.
  SqlQuery q =
      db.query(QStringLiteral("SELECT (SELECT COUNT(*) FROM collection_members WHERE collection_id = ?)"
                              " + (SELECT COUNT(*) FROM collection_invitations WHERE collection_id = ?)"));
  q.bind(collectionId).bind(collectionId).exec();
  // An aggregate query always returns one row, so the result of next() is not checked.
  q.next();
  return static_cast<int>(q.integer(0));
}

}  // namespace kd::server
