#pragma once

#include <QHttpServer>
#include <QHttpServerRequest>
#include <QString>
#include <functional>

#include "core/json.h"
#include "server/http/request.h"

namespace kd::server {

// Binds the service's endpoints under "/api/v1" and runs each request the same way: size limit,
// one database transaction, JSON reply (at least {}), errors as {"error": {"message"}}, e-mails
// sent after the changes are stored, one log line without bodies or headers.
class ApiRouter {
 public:
  using Handler = std::function<Json(Request&)>;
  using IdHandler = std::function<Json(Request&, const QString& id)>;
  using Method = QHttpServerRequest::Method;
  // Whether the endpoint needs a live bearer token (checked before anything else is read).
  enum class Access { Bearer, Public };

  ApiRouter(QHttpServer& http, const Services& services);

  // `path` follows "/api/v1"; in `addWithId` it holds one "<arg>" standing for the id.
  void add(Method method, const QString& path, Handler handler, Access access = Access::Bearer);
  void addWithId(Method method, const QString& path, IdHandler handler, Access access = Access::Bearer);

 private:
  QHttpServerResponse dispatch(const QHttpServerRequest& http, const Handler& handler, Access access);

  QHttpServer& m_http;
  const Services& m_services;
};

// {"error": {"message": message}} as the body of a reply.
QByteArray errorBody(const QString& message);

}  // namespace kd::server
