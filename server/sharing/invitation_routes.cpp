// Invitations by e-mail: the owner invites and cancels; the invitee lists what was received and
// answers. Accepting records the invitee's account, whose published identity the owner then
// grants the key to (member_routes.cpp).
#include "server/auth/accounts.h"
#include "server/http/api_router.h"
#include "server/http/http_error.h"
#include "server/http/json_fields.h"
#include "server/service/routes.h"
#include "server/sharing/collections.h"
#include "server/sharing/identities.h"
#include "server/sharing/invitations.h"
#include "server/store/database.h"
#include "server/support/policy.h"
#include "server/support/secrets.h"

namespace kd::server {
namespace {

// The same 404 text serves both cancel and respond.
const QString kNoInvitation = QStringLiteral("Convite não encontrado. Sincronize novamente.");

// Invitations are matched by address, so this lookup ties the caller to the invitations sent to
// them. An account that no longer exists is answered with 401.
QString callerEmail(Request& request) {
  const auto account = findAccount(request.db(), request.accountId());
  if (!account)
    throw HttpError(status::kUnauthorized,
                    QStringLiteral("Sua sessão expirou. Entre novamente na sua conta."));
  return account->email;
}

Json invite(Request& request, const QString& id) {
  const Collection collection = collectionFor(request, id, Role::Owner);
  const Json& body = request.body();
  refuseUnknownKeys(body, {"email", "permission"});
  // The address is normalized before both the duplicate check and the insert, so stored addresses
  // always compare in normalized form.
  const QString email = normalizeEmail(textField(body, "email", 320));
  if (!isEmailAddress(email)) throw HttpError(status::kBadRequest, QStringLiteral("E-mail inválido."));
  const QString permission = textField(body, "permission", 8);
  // Only "view" and "edit" can be granted by invitation; "owner" is refused.
  if (permission != QLatin1String("view") && permission != QLatin1String("edit")) refuseField("permission");
  Database& db = request.db();
  // A row from either branch means a duplicate: an invitation for the address in any state, or a
  // member whose account has that address.
  SqlQuery known = db.query(
      QStringLiteral("SELECT 1 FROM collection_invitations WHERE collection_id = ? AND email = ? UNION ALL"
                     " SELECT 1 FROM collection_members m JOIN accounts a ON a.id = m.account_id"
                     " WHERE m.collection_id = ? AND a.email = ?"));
  known.bind(id).bind(email).bind(id).bind(email).exec();
  if (known.next())
    throw HttpError(status::kConflict, QStringLiteral("Esta pessoa já participa ou já foi convidada."));
  // peopleCount includes invitations as well as members, so an open invitation holds a place. With
  // a limit of 5, four members and one invitation already count as full.
  if (peopleCount(db, id) >= policy::kMaxCollectionPeople)
    throw HttpError(status::kConflict, QStringLiteral("Este compartilhamento já tem o máximo de pessoas."));
  const QString invitationId = newId();
  db.query(QStringLiteral("INSERT INTO collection_invitations (id, collection_id, email, permission, state,"
                          " created_at) VALUES (?, ?, ?, ?, 'pending', ?)"))
      .bind(invitationId)
      .bind(collection.id)
      .bind(email)
      .bind(permission)
      .bind(request.now())
      .exec();
  // The owner uses this id later to cancel the invitation or to grant the key.
  return {{"id", toUtf8(invitationId)}};
}

Json cancel(Request& request, const QString& id, const QString& invitationId) {
  // The result is unused; the call supplies the 404 and 403 checks. findInvitation then matches
  // both ids, so an invitation of another collection is not found.
  collectionFor(request, id, Role::Owner);
  if (!findInvitation(request.db(), id, invitationId)) throw HttpError(status::kNotFound, kNoInvitation);
  // Deletion happens in any state, accepted included, which frees the place it held in
  // peopleCount.
  request.db()
      .query(QStringLiteral("DELETE FROM collection_invitations WHERE id = ?"))
      .bind(invitationId)
      .exec();
  return Json::object();
}

// The invitee's view: invitations to the caller's address, with the owner's identity.
Json received(Request& request) {
  // The LEFT JOIN keeps invitations whose owner has published no identity; their identity fields
  // come out as null. Sorting by created_at, then id, gives a stable order.
  SqlQuery q = request.db().query(
      QStringLiteral("SELECT v.id, v.collection_id, o.email, c.owner_id, v.permission, v.state,"
                     " i.box_key, i.sign_key, i.proof FROM collection_invitations v"
                     " JOIN collections c ON c.id = v.collection_id JOIN accounts o ON o.id = c.owner_id"
                     " LEFT JOIN sharing_identities i ON i.account_id = c.owner_id"
                     " WHERE v.email = ? ORDER BY v.created_at, v.id"));
  // callerEmail can throw its 401 here, before any row is read.
  q.bind(callerEmail(request)).exec();
  Json invitations = Json::array();
  while (q.next()) {
    Json invitation = {{"id", toUtf8(q.text(0))},          {"collection_id", toUtf8(q.text(1))},
                       {"owner_email", toUtf8(q.text(2))}, {"owner_id", toUtf8(q.text(3))},
                       {"permission", toUtf8(q.text(4))},  {"state", toUtf8(q.text(5))}};
    // Columns 6 to 8 are box_key, sign_key and proof, in the order addIdentityFields expects.
    addIdentityFields(invitation, q, 6);
    invitations.push_back(std::move(invitation));
  }
  return {{"invitations", std::move(invitations)}};
}

// Only the invitee answers, once: accepting needs a published identity; declining removes the
// invitation.
Json respond(Request& request, const QString& invitationId) {
  Database& db = request.db();
  SqlQuery q =
      db.query(QStringLiteral("SELECT state FROM collection_invitations WHERE id = ? AND email = ?"));
  // Matching on both the id and the caller's address makes an invitation sent to someone else read
  // as not found rather than forbidden.
  q.bind(invitationId).bind(callerEmail(request)).exec();
  if (!isLowerUuid(invitationId) || !q.next()) throw HttpError(status::kNotFound, kNoInvitation);
  const QString state = q.text(0);
  const Json& body = request.body();
  // The body is checked before the state, so a malformed body is a 400 even when the invitation
  // was already answered.
  refuseUnknownKeys(body, {"accept"});
  const bool accept = boolField(body, "accept");
  // Every state other than "pending" gets a 409, so an invitation can be answered only once.
  if (state != QLatin1String("pending"))
    throw HttpError(status::kConflict, QStringLiteral("Este convite já foi aceito."));
  if (!accept) {
    // After a decline the row is gone, so the duplicate check in invite no longer finds the
    // address and it can be invited again.
    db.query(QStringLiteral("DELETE FROM collection_invitations WHERE id = ?")).bind(invitationId).exec();
    return Json::object();
  }
  // Required only for accepting. Without an identity this is a 409 and the invitation stays
  // pending.
  requirePublishedIdentity(db, request.accountId());
  // accepted_by records the accepting account, which the owner's grant later turns into a member;
  // until then the invitation keeps its place in the head count.
  db.query(
        QStringLiteral("UPDATE collection_invitations SET state = 'accepted', accepted_by = ? WHERE id = ?"))
      .bind(request.accountId())
      .bind(invitationId)
      .exec();
  return Json::object();
}

}  // namespace

// Each <arg> segment is passed to the handler as an id, in path order.
void addInvitationRoutes(ApiRouter& router) {
  using Method = ApiRouter::Method;
  router.addWithId(Method::Post, QStringLiteral("/sharing/collections/<arg>/invite"), invite);
  router.addWithIds(Method::Delete, QStringLiteral("/sharing/collections/<arg>/invitations/<arg>"), cancel);
  router.add(Method::Get, QStringLiteral("/sharing/invitations"), received);
  router.addWithId(Method::Post, QStringLiteral("/sharing/invitations/<arg>/respond"), respond);
}

}  // namespace kd::server
