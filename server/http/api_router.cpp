#include "server/http/api_router.h"

#include <QElapsedTimer>
#include <QHttpServerResponder>

#include "server/http/http_error.h"
#include "server/store/database.h"
#include "server/support/policy.h"
#include "server/support/service_clock.h"

namespace kd::server {
namespace {

const QString kApiBase = QStringLiteral("/api/v1");

QHttpServerResponse jsonResponse(int code, const QByteArray& body) {
  QHttpServerResponse response(QByteArrayLiteral("application/json"), body,
                               static_cast<QHttpServerResponse::StatusCode>(code));
  response.addHeader(QByteArrayLiteral("Cache-Control"), QByteArrayLiteral("no-store"));
  response.addHeader(QByteArrayLiteral("X-Content-Type-Options"), QByteArrayLiteral("nosniff"));
  return response;
}

void logRequest(const QHttpServerRequest& http, int code, qint64 elapsedMs) {
  qInfo("%s %s %d %lld ms", methodName(http).constData(), qPrintable(http.url().path()), code, elapsedMs);
}

}  // namespace

QByteArray errorBody(const QString& message) {
  return QByteArray::fromStdString(dumpJson(Json{{"error", {{"message", toUtf8(message)}}}}));
}

ApiRouter::ApiRouter(QHttpServer& http, const Services& services) : m_http(http), m_services(services) {
  m_http.setMissingHandler([](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
    logRequest(request, status::kNotFound, 0);
    responder.write(errorBody(QStringLiteral("Endereço não encontrado.")),
                    {{"Content-Type", "application/json"}, {"Cache-Control", "no-store"}},
                    QHttpServerResponder::StatusCode::NotFound);
  });
}

void ApiRouter::add(Method method, const QString& path, Handler handler, Access access) {
  m_http.route(kApiBase + path, method,
               [this, handler = std::move(handler), access](const QHttpServerRequest& http) {
                 return dispatch(http, handler, access);
               });
}

void ApiRouter::addWithId(Method method, const QString& path, IdHandler handler, Access access) {
  m_http.route(
      kApiBase + path, method,
      [this, handler = std::move(handler), access](const QString& id, const QHttpServerRequest& http) {
        return dispatch(
            http, [&](Request& request) { return handler(request, id); }, access);
      });
}

QHttpServerResponse ApiRouter::dispatch(const QHttpServerRequest& http, const Handler& handler,
                                        Access access) {
  QElapsedTimer timer;
  timer.start();
  int code = status::kOk;
  QByteArray body;
  if (http.body().size() > policy::kMaxBodyBytes) {
    code = status::kPayloadTooLarge;
    body = errorBody(QStringLiteral("O pedido é grande demais."));
  } else {
    Request request(http, m_services, m_services.clock.nowMs());
    try {
      Json reply;
      {
        Transaction transaction(m_services.db);
        try {
          if (access == Access::Bearer) request.session();
          reply = handler(request);
        } catch (const HttpError& refusal) {
          if (refusal.keepChanges()) transaction.commit();
          throw;
        }
        transaction.commit();
      }
      for (const OutboxMessage& message : request.mails()) m_services.outbox.append(message, request.now());
      body = QByteArray::fromStdString(dumpJson(reply.is_object() ? reply : Json::object()));
    } catch (const HttpError& refusal) {
      code = refusal.status();
      body = errorBody(refusal.message());
    } catch (const std::exception& failure) {
      qWarning("falha interna: %s", failure.what());
      code = status::kInternalError;
      body = errorBody(QStringLiteral("O serviço não conseguiu concluir o pedido. Tente novamente."));
    }
  }
  logRequest(http, code, timer.elapsed());
  return jsonResponse(code, body);
}

}  // namespace kd::server
