// The account's keyring: read it, store the first one, replace it when the vault password changes.
#include "server/http/api_router.h"
#include "server/http/http_error.h"
#include "server/http/json_fields.h"
#include "server/service/routes.h"
#include "server/vault/idempotent_writes.h"
#include "server/vault/keyrings.h"

namespace kd::server {
namespace {

Json readKeys(Request& request) {
  const StoredKeys keys = storedKeys(request.db(), request.accountId());
  return {{"keyring", keys.keyring ? *keys.keyring : Json(nullptr)},
          {"credential_revision", keys.credentialRevision}};
}

// Stores the keyring when the account has none. The same vault sent again (same key id) is
// accepted and changes nothing; a keyring of another vault is refused.
Json initialize(Request& request) {
  const Json& keyring = request.body();
  checkKeyring(keyring);
  const StoredKeys keys = storedKeys(request.db(), request.accountId());
  if (!keys.keyring)
    return {{"credential_revision", storeKeyring(request.db(), request.accountId(), keyring)}};
  if (keys.keyId != toQString(keyring["key_id"].get<std::string>()))
    throw HttpError(
        status::kConflict,
        QStringLiteral("Esta conta já tem um cofre com outra chave. Sincronize antes de continuar."));
  return {{"credential_revision", keys.credentialRevision}};
}

// Compare-and-set on "expected_revision", idempotent on "operation_id".
Json changePassword(Request& request) {
  const Json& body = request.body();
  const Json& keyring = objectField(body, "keyring");
  const qint64 expectedRevision = integerField(body, "expected_revision");
  const QString operationId = textField(body, "operation_id", 100);
  if (operationId.isEmpty()) refuseField("operation_id");
  const IdempotentWrite write(request, QStringLiteral("vault-password"), operationId);
  if (auto earlier = write.earlierReply()) return *earlier;
  checkKeyring(keyring);
  if (keyring["version"] != 1)
    throw HttpError(status::kBadRequest, QStringLiteral("A nova proteção do cofre precisa de uma senha."));
  const StoredKeys keys = storedKeys(request.db(), request.accountId());
  requireCurrentKeyId(request.db(), request.accountId(), toQString(keyring["key_id"].get<std::string>()));
  if (expectedRevision != keys.credentialRevision)
    throw HttpError(
        status::kConflict,
        QStringLiteral("A senha do cofre foi alterada em outro aparelho. Sincronize e tente novamente."));
  const Json reply = {{"credential_revision", storeKeyring(request.db(), request.accountId(), keyring)}};
  write.remember(reply);
  return reply;
}

}  // namespace

void addVaultKeyRoutes(ApiRouter& router) {
  using Method = ApiRouter::Method;
  router.add(Method::Get, QStringLiteral("/vault/keys"), readKeys);
  router.add(Method::Post, QStringLiteral("/vault/initialize"), initialize);
  router.add(Method::Put, QStringLiteral("/vault/password"), changePassword);
}

}  // namespace kd::server
