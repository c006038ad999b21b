// Personal vault items: create (revision 1) and replace (revision + 1, guarded by "If-Match").
#include <QRegularExpression>

#include "server/http/api_router.h"
#include "server/http/http_error.h"
#include "server/http/json_fields.h"
#include "server/service/routes.h"
#include "server/store/database.h"
#include "server/vault/idempotent_writes.h"
#include "server/vault/items.h"
#include "server/vault/keyrings.h"

namespace kd::server {
namespace {

// One scope for create and replace, so a key already used by a create is refused (422) on a
// replace rather than replayed.
const QString kScope = QStringLiteral("item-write");

struct ItemWrite {
  QString keyId;
  QString envelope;  // the checked envelope as JSON text
  bool deleted = false;
};

ItemWrite readItemWrite(Request& request) {
  const Json& body = request.body();
  // Aggregate order is keyId, envelope, deleted; the envelope is filled below, once checked.
  ItemWrite write{textField(body, "key_id", 100), {}, boolField(body, "deleted")};
  const Json& envelope = objectField(body, "envelope");
  checkEnvelope(envelope, "envelope");
  // The stored text is the envelope re-serialized from the parsed JSON, not the client's raw
  // bytes.
  write.envelope = toQString(dumpJson(envelope));
  // The item must be sealed with the account's current key id; another id, or no keyring, gives
  // 409.
  requireCurrentKeyId(request.db(), request.accountId(), write.keyId);
  return write;
}

// "If-Match": the revision the device last saw, as a decimal (quotes of an entity tag allowed).
qint64 expectedRevisionOf(const Request& request) {
  // One to eighteen digits with no leading zero, optionally quoted on either side: "7" and "\"7\""
  // give 7, while "0" and "07" are refused. Eighteen digits always fit a qint64.
  static const QRegularExpression revision(QStringLiteral("^\"?([1-9][0-9]{0,17})\"?$"));
  const QByteArray header = request.header("If-Match").trimmed();
  // A missing header gives 428, an unreadable one 400.
  if (header.isEmpty())
    throw HttpError(status::kPreconditionRequired,
                    QStringLiteral("Informe a revisão do item no cabeçalho If-Match."));
  const auto match = revision.match(QString::fromLatin1(header));
  if (!match.hasMatch()) throw HttpError(status::kBadRequest, QStringLiteral("Cabeçalho If-Match inválido."));
  return match.captured(1).toLongLong();
}

Json createItem(Request& request) {
  const IdempotentWrite idempotent(request, kScope, idempotencyKeyOf(request));
  // The earlier reply is returned before the body is checked, so a retry still gets it even after
  // the key id has changed.
  if (auto earlier = idempotent.earlierReply()) return *earlier;
  const QString id = textField(request.body(), "id", 36);
  if (!isLowerUuid(id)) refuseField("id");
  const ItemWrite write = readItemWrite(request);
  // Any existing row with this id, deleted ones included, blocks a create.
  if (itemRevision(request.db(), request.accountId(), id))
    throw HttpError(status::kConflict, QStringLiteral("Já existe um item com este identificador."));
  storeItem(request, id, 1, write.keyId, write.envelope, write.deleted);
  const Json reply = {{"id", toUtf8(id)}, {"revision", 1}};
  idempotent.remember(reply);
  return reply;
}

Json replaceItem(Request& request, const QString& id) {
  // Read before the idempotency lookup: a retry without If-Match gets 428 even when a reply is
  // remembered.
  const qint64 expected = expectedRevisionOf(request);
  const IdempotentWrite idempotent(request, kScope, idempotencyKeyOf(request));
  if (auto earlier = idempotent.earlierReply()) return *earlier;
  const ItemWrite write = readItemWrite(request);
  const auto current = itemRevision(request.db(), request.accountId(), id);
  if (!current)
    throw HttpError(status::kNotFound, QStringLiteral("Item não encontrado. Sincronize o cofre."));
  // Stale revision: with If-Match 3 and a stored 4, the device gets 412 and must sync first.
  if (*current != expected)
    throw HttpError(
        status::kPreconditionFailed,
        QStringLiteral("Este item foi alterado em outro aparelho. Sincronize o cofre e edite novamente."));
  // The new revision is the expected one plus one, so If-Match 3 stores and answers revision 4.
  storeItem(request, id, expected + 1, write.keyId, write.envelope, write.deleted);
  const Json reply = {{"id", toUtf8(id)}, {"revision", expected + 1}};
  idempotent.remember(reply);
  return reply;
}

}  // namespace

void addItemRoutes(ApiRouter& router) {
  using Method = ApiRouter::Method;
  router.add(Method::Post, QStringLiteral("/vault/items"), createItem);
  router.addWithId(Method::Put, QStringLiteral("/vault/items/<arg>"), replaceItem);
}

}  // namespace kd::server
