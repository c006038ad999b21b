// Publishing the caller's sharing identity; a new one replaces the old one for everyone.
#include "server/http/api_router.h"
#include "server/service/routes.h"
#include "server/sharing/identities.h"

namespace kd::server {
namespace {

Json publish(Request& request) {
  const PublishedIdentity identity = checkedIdentity(request.body(), request.accountId());
  publishIdentity(request.db(), request.accountId(), identity, request.now());
  return Json::object();
}

}  // namespace

void addSharingIdentityRoutes(ApiRouter& router) {
  router.add(ApiRouter::Method::Post, QStringLiteral("/sharing/identity"), publish);
}

}  // namespace kd::server
