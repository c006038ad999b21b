// Login approval: a signed-out device asks, by e-mail, to be signed in by a device of the same
// person whose vault is open; the answer carries the vault key sealed to the asking device.
#include "server/auth/accounts.h"
#include "server/auth/sign_in_checks.h"
#include "server/devices/device_requests.h"
#include "server/http/api_router.h"
#include "server/http/http_error.h"
#include "server/http/json_fields.h"
#include "server/service/routes.h"
#include "server/support/secrets.h"

namespace kd::server {
namespace {

constexpr auto kKind = DeviceRequestKind::LoginApproval;

// The reply is the object the device sends back unchanged to "/auth/approvals/receive". Its
// "device_secret" is known only to that device (the service keeps its hash), so nobody else can
// receive the sign-in. An e-mail without an account gets a request that is never answered, so
// the reply does not tell whether the account exists.
Json start(Request& request) {
  const Json& body = request.body();
  const QString email = textField(body, "email");
  const QString publicKey = publicKeyOf(body);
  const QString deviceName = deviceNameOf(body);
  const auto account = findAccountByEmail(request.db(), email);
  const QString secret = randomToken(32);
  const DeviceRequest created = createDeviceRequest(request, kKind, account ? account->id : QString(),
                                                    publicKey, deviceName, hashSecret(secret));
  return {{"id", toUtf8(created.id)},
          {"device_secret", toUtf8(secret)},
          {"expires_at", toUtf8(isoTime(created.expiresAt))}};
}

Json receive(Request& request) {
  const Json& body = request.body();
  const QString id = textField(body, "id", 100);
  const QString secret = textField(body, "device_secret", 200);
  const auto found = findDeviceRequest(request.db(), kKind, id);
  if (!found || found->receiveSecretHash != hashSecret(secret))
    throw HttpError(status::kNotFound,
                    QStringLiteral("Solicitação não encontrada. Peça uma nova autorização."));
  if (found->expiresAt <= request.now()) refuseExpiredRequest();
  if (found->sealedKey.isEmpty())
    return {{"ready", false}, {"expires_at", toUtf8(isoTime(found->expiresAt))}};
  deleteDeviceRequest(request.db(), id);
  Json reply = {{"ready", true}, {"sealed_key", toUtf8(found->sealedKey)}, {"key_id", toUtf8(found->keyId)}};
  reply.update(signInReply(request, found->accountId, found->deviceName));
  return reply;
}

}  // namespace

void addApprovalRoutes(ApiRouter& router) {
  using Method = ApiRouter::Method;
  using Access = ApiRouter::Access;
  router.add(Method::Post, QStringLiteral("/auth/approvals/start"), start, Access::Public);
  router.add(Method::Post, QStringLiteral("/auth/approvals/receive"), receive, Access::Public);
  router.add(Method::Get, QStringLiteral("/auth/approvals"),
             [](Request& request) { return pendingDeviceRequests(request, kKind); });
  router.addWithId(
      Method::Post, QStringLiteral("/auth/approvals/<arg>/approve"),
      [](Request& request, const QString& id) { return approveDeviceRequest(request, kKind, id); });
}

}  // namespace kd::server
