// What a signed-in device does with its bearer token: trust this device, renew its token, sign out.
#include "server/auth/tokens.h"
#include "server/http/api_router.h"
#include "server/http/http_error.h"
#include "server/service/routes.h"
#include "server/support/secrets.h"

namespace kd::server {
namespace {

// Issues the long-lived device token. It replaces the account's earlier device tokens of the
// same installation, except the token that asks (see revokeEarlierDeviceTokens).
Json trustDevice(Request& request) {
  const Session session = request.session();
  const QString installation = request.installationId();
  if (installation.isEmpty())
    throw HttpError(status::kBadRequest, QStringLiteral("Identificação da instalação ausente ou inválida."));
  revokeEarlierDeviceTokens(request.db(), session.accountId, installation, session.tokenHash);
  const IssuedToken issued = issueToken(request.db(), session.accountId, TokenKind::Device,
                                        session.deviceName, installation, request.now());
  return {{"token", toUtf8(issued.token)}, {"expires_at", toUtf8(isoTime(issued.expiresAt))}};
}

Json renew(Request& request) {
  const Session& session = request.session();
  if (session.kind != TokenKind::Device)
    throw HttpError(status::kForbidden,
                    QStringLiteral("Esta sessão não pode ser renovada. Entre novamente na sua conta."));
  return {{"expires_at", toUtf8(isoTime(renewDeviceToken(request.db(), session.tokenHash, request.now())))}};
}

// Ends the presenting token and every other token the account holds on the same installation.
Json logout(Request& request) {
  const Session& session = request.session();
  revokeToken(request.db(), session.tokenHash);
  if (!session.installationId.isEmpty())
    revokeInstallationTokens(request.db(), session.accountId, session.installationId);
  return Json::object();
}

}  // namespace

void addSessionRoutes(ApiRouter& router) {
  using Method = ApiRouter::Method;
  router.add(Method::Post, QStringLiteral("/auth/trust"), trustDevice);
  router.add(Method::Post, QStringLiteral("/auth/renew"), renew);
  router.add(Method::Post, QStringLiteral("/auth/logout"), logout);
}

}  // namespace kd::server
