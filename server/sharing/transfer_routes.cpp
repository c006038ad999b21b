// Ownership transfers: the owner offers one with a certificate for the collection's current
// revision, the owner or the proposed owner cancels it, and only the proposed owner accepts it.
#include "server/http/api_router.h"
#include "server/http/http_error.h"
#include "server/http/json_fields.h"
#include "server/service/routes.h"
#include "server/sharing/collections.h"
#include "server/sharing/identities.h"
#include "server/sharing/transfers.h"
#include "server/store/database.h"

namespace kd::server {
namespace {

// The length limit handed to textField for the certificate's payload text: 64 × 1024 = 65536. It
// is checked before the text is parsed.
constexpr qsizetype kMaxCertificatePayload = qsizetype{64} * 1024;

// Shared by cancel and accept, with a 404 reply, when pendingTransfer finds no row for the
// collection.
const QString kNoTransfer = QStringLiteral("Não há transferência pendente. Sincronize novamente.");

// The certificate {"payload", "signature"} stored as sent, and the new owner its payload names.
// The payload must be a JSON object for this collection at its current revision, naming a member
// other than the owner in "to".
Transfer checkedOffer(Database& db, const Json& body, const Collection& collection) {
  // The body may hold only "certificate"; any other key is refused before any field is read.
  refuseUnknownKeys(body, {"certificate"});
  const Json& certificate = objectField(body, "certificate");
  refuseUnknownKeys(certificate, {"payload", "signature"});
  // The signature field's value is not kept on its own, because the whole certificate object,
  // signature included, is stored below.
  signatureField(certificate, "signature");
  const std::string payloadText = toUtf8(textField(certificate, "payload", kMaxCertificatePayload));
  // Parsing with exceptions turned off means malformed text yields a value that is not an object,
  // so the next check refuses it as "certificate" rather than throwing a parse error.
  const Json payload = Json::parse(payloadText, nullptr, false);
  if (!payload.is_object() || !payload.contains("to") || !payload["to"].is_object())
    refuseField("certificate");
  // A certificate naming a different collection_id than the route's collection is refused, so a
  // certificate cannot be replayed onto another collection.
  if (textField(payload, "collection_id", 36) != collection.id) refuseField("certificate");
  // The payload's revision must match the collection's revision now; a certificate made before a
  // later change is refused here.
  requireRevision(collection, integerField(payload, "revision"));
  const QString to = textField(payload["to"], "user_id", 36);
  // The proposed owner must be a current member and must not be the owner already; either failure
  // is a 409 rather than a field error.
  if (to == collection.ownerId || !memberIds(db, collection.id).contains(to))
    throw HttpError(status::kConflict, QStringLiteral("A nova pessoa proprietária precisa ser membro."));
  // The revision stored is the collection's, which equals the payload's after requireRevision. The
  // certificate is re-serialized from the parsed object, so its spacing may differ from the
  // request while its content matches.
  return {to, collection.revision, toQString(dumpJson(certificate))};
}

Json offer(Request& request, const QString& id) {
  // Role::Owner means only the owner reaches the certificate checks.
  const Collection collection = collectionFor(request, id, Role::Owner);
  Database& db = request.db();
  const Transfer transfer = checkedOffer(db, request.body(), collection);
  // The upsert is keyed on collection_id, the table's primary key. A new offer replaces any
  // pending one, so a collection never has more than one transfer waiting.
  db.query(
        QStringLiteral("INSERT INTO collection_transfers (collection_id, to_user_id, revision, certificate,"
                       " created_at) VALUES (?, ?, ?, ?, ?) ON CONFLICT (collection_id) DO UPDATE SET"
                       " to_user_id = excluded.to_user_id, revision = excluded.revision,"
                       " certificate = excluded.certificate, created_at = excluded.created_at"))
      .bind(id)
      .bind(transfer.toUserId)
      .bind(transfer.revision)
      .bind(transfer.certificate)
      .bind(request.now())
      .exec();
  return Json::object();
}

Json cancel(Request& request, const QString& id) {
  // Role::Member lets both the owner and the proposed owner through; the finer check comes after
  // the transfer is found.
  const Collection collection = collectionFor(request, id, Role::Member);
  const std::optional<Transfer> transfer = pendingTransfer(request.db(), id);
  if (!transfer) throw HttpError(status::kNotFound, kNoTransfer);
  // A caller whose permission is "owner" may cancel, and so may the transfer's recipient. Any
  // other member gets a 403, and so does an editor who is not the recipient.
  if (collection.permission != QLatin1String("owner") && transfer->toUserId != request.accountId())
    throw HttpError(status::kForbidden,
                    QStringLiteral("Apenas o proprietário ou a pessoa convidada pode cancelar."));
  endTransfer(request.db(), id);
  return Json::object();
}

// The caller becomes the owner and the former owner an editor; the grants are replaced as sent
// (same key version), the certificate joins the ownership chain, open invitations end.
Json accept(Request& request, const QString& id) {
  // Role::Member is enough here, because offer only accepts a recipient who is already a member.
  const Collection collection = collectionFor(request, id, Role::Member);
  Database& db = request.db();
  const std::optional<Transfer> transfer = pendingTransfer(db, id);
  if (!transfer) throw HttpError(status::kNotFound, kNoTransfer);
  const QString& me = request.accountId();
  // Only the named recipient may accept; the owner and other members get a 403.
  if (transfer->toUserId != me)
    throw HttpError(status::kForbidden, QStringLiteral("Esta transferência é para outra pessoa."));
  const Json& body = request.body();
  refuseUnknownKeys(body, {"revision", "grants"});
  const qint64 revision = integerField(body, "revision");
  // The client must name the collection's current revision, showing it built its grants from the
  // current state.
  requireRevision(collection, revision);
  // This catches an offer that has gone stale. Example: the offer is made at revision 7 and an
  // edit then makes it 8. A client sending 8 passes the check above, but the stored 7 ≠ 8 gives a
  // 409 asking the owner to resend.
  if (transfer->revision != collection.revision)
    throw HttpError(status::kConflict, QStringLiteral("A transferência mudou. Peça ao dono para reenviar."));
  // The grants are checked against the current member ids and keyed by user id; only the members
  // named here have their rows rewritten below.
  const std::map<QString, Grant> grants = checkedMemberGrants(body, memberIds(db, id));
  // Only for vault collections is the new owner checked for room to own another vault.
  if (collection.kind == QLatin1String("vault")) requireRoomForVault(db, me);

  // Each named member gets the new sealed key and signature; key_version is left unchanged. The
  // CASE sets the caller to 'owner' and the former owner to 'edit' and leaves everyone else's
  // permission as it was.
  for (const auto& [userId, grant] : grants)
    db.query(QStringLiteral("UPDATE collection_members SET sealed_key = ?, signature = ?, permission ="
                            " CASE account_id WHEN ? THEN 'owner' WHEN ? THEN 'edit' ELSE permission END"
                            " WHERE collection_id = ? AND account_id = ?"))
        .bind(grant.sealedKey)
        .bind(grant.signature)
        .bind(me)
        .bind(collection.ownerId)
        .bind(id)
        .bind(userId)
        .exec();
  // The ownership chain is kept as JSON text in the collection row, so it is read, extended and
  // written back whole.
  SqlQuery stored = db.query(QStringLiteral("SELECT ownership_chain FROM collections WHERE id = ?"));
  stored.bind(id).exec();
  stored.next();
  Json chain = parseJson(toUtf8(stored.text(0)));
  // The stored certificate is appended as an object, not as text, so the chain stays an array of
  // certificates.
  chain.push_back(parseJson(toUtf8(transfer->certificate)));
  // The owner change and the revision bump happen in one statement. Because revision equals
  // collection.revision here, the new value is the revision + 1 returned below.
  db.query(QStringLiteral("UPDATE collections SET owner_id = ?, revision = revision + 1, ownership_chain = ?"
                          " WHERE id = ?"))
      .bind(me)
      .bind(toQString(dumpJson(chain)))
      .bind(id)
      .exec();
  // Every invitation of the collection is deleted, whatever its state, because invitations were
  // issued under the former owner.
  db.query(QStringLiteral("DELETE FROM collection_invitations WHERE collection_id = ?")).bind(id).exec();
  // The transfer row goes last, after everything it authorized is written.
  endTransfer(db, id);
  // Example: accepting at revision 8 stores 9 and replies {"revision": 9}.
  return {{"revision", revision + 1}};
}

}  // namespace

// Registers the three routes; the <arg> segment is the collection id handed to each handler.
void addTransferRoutes(ApiRouter& router) {
  using Method = ApiRouter::Method;
  router.addWithId(Method::Post, QStringLiteral("/sharing/collections/<arg>/transfer"), offer);
  router.addWithId(Method::Delete, QStringLiteral("/sharing/collections/<arg>/transfer"), cancel);
  router.addWithId(Method::Post, QStringLiteral("/sharing/collections/<arg>/transfer/accept"), accept);
}

}  // namespace kd::server
