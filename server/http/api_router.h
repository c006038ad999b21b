#pragma once

#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/json.h"
#include "server/http/reply_faults.h"
#include "server/http/request.h"

namespace kd::server {

// Binds the service's endpoints under "/api/v1" and runs each request the same way: size limit,
// one database transaction, JSON reply (at least {}), errors as {"error": {"message"}}, e-mails
// sent after the changes are stored, one log line without bodies or headers. A route with a
// fault (tests only) loses its reply after the request was handled.
class ApiRouter {
 public:
  using Handler = std::function<Json(Request&)>;
  using IdHandler = std::function<Json(Request&, const QString& id)>;
  using Method = QHttpServerRequest::Method;
  // Whether the endpoint needs a live bearer token (checked before anything else is read).
  enum class Access { Bearer, Public };

  ApiRouter(QHttpServer& http, const Services& services, ReplyFaults faults = {});

  // `path` follows "/api/v1"; in `addWithId` it holds one "<arg>" standing for the id.
  void add(Method method, const QString& path, Handler handler, Access access = Access::Bearer);
  void addWithId(Method method, const QString& path, IdHandler handler, Access access = Access::Bearer);

  // std::runtime_error when a fault names a route that was never added.
  void requireFaultRoutesKnown() const;

 private:
  struct Reply {
    int code;
    QByteArray body;
  };

  // Records the route and returns its fault, if any.
  std::optional<ReplyFault> addRoute(Method method, const QString& path);
  void dispatch(const QHttpServerRequest& http, QHttpServerResponder&& responder, const Handler& handler,
                Access access, std::optional<ReplyFault> fault);
  Reply handle(const QHttpServerRequest& http, const Handler& handler, Access access);

  QHttpServer& m_http;
  const Services& m_services;
  ReplyFaults m_faults;
  QSet<QString> m_routes;
  // Replies held back by a "stall" fault: their connections stay open until the service ends.
  std::vector<std::unique_ptr<QHttpServerResponder>> m_stalled;
};

// {"error": {"message": message}} as the body of a reply.
QByteArray errorBody(const QString& message);

}  // namespace kd::server
