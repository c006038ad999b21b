// Pairing: a signed-in device without the vault key asks another device of the same account for
// it, and polls until the sealed key arrives.
#include "server/auth/sign_in_checks.h"
#include "server/devices/device_requests.h"
#include "server/http/api_router.h"
#include "server/service/routes.h"
#include "server/support/secrets.h"

namespace kd::server {
namespace {

constexpr auto kKind = DeviceRequestKind::Pairing;

// No receive secret is stored for a pairing; the empty hash becomes NULL. Instead, poll and
// consume need the signed-in account to own the request.
Json create(Request& request) {
  const Json& body = request.body();
  const QString publicKey = publicKeyOf(body);
  const QString deviceName = deviceNameOf(body);
  const DeviceRequest created =
      createDeviceRequest(request, kKind, request.accountId(), publicKey, deviceName, {});
  return {{"id", toUtf8(created.id)}, {"expires_at", toUtf8(isoTime(created.expiresAt))}};
}

Json poll(Request& request, const QString& id) {
  // ownDeviceRequest answers 404 for unknown ids or other accounts' ids and 410 once the request
  // has expired. After expires_at, polling fails even if a key was stored.
  const DeviceRequest pairing = ownDeviceRequest(request, kKind, id);
  if (pairing.sealedKey.isEmpty())
    return {{"ready", false}, {"expires_at", toUtf8(isoTime(pairing.expiresAt))}};
  return {{"ready", true}, {"sealed_key", toUtf8(pairing.sealedKey)}, {"key_id", toUtf8(pairing.keyId)}};
}

// Ends the request once its key has been taken in.
Json consume(Request& request, const QString& id) {
  // The answer is always an empty object: an unknown id, another account's id or a second consume
  // changes nothing. Expiry is not checked here.
  const auto found = findDeviceRequest(request.db(), kKind, id);
  if (found && found->accountId == request.accountId()) deleteDeviceRequest(request.db(), id);
  return Json::object();
}

}  // namespace

void addPairingRoutes(ApiRouter& router) {
  using Method = ApiRouter::Method;
  // These routes pass no Access argument, unlike the public login approval routes.
  router.add(Method::Post, QStringLiteral("/pairings"), create);
  router.add(Method::Get, QStringLiteral("/pairings"),
             [](Request& request) { return pendingDeviceRequests(request, kKind); });
  router.addWithId(Method::Get, QStringLiteral("/pairings/<arg>"), poll);
  router.addWithId(Method::Post, QStringLiteral("/pairings/<arg>/consume"), consume);
  router.addWithId(
      Method::Post, QStringLiteral("/pairings/<arg>/approve"),
      [](Request& request, const QString& id) { return approveDeviceRequest(request, kKind, id); });
}

}  // namespace kd::server
