/*
 * Registers API routes, HTML pages and downloads on a QHttpServer and sends each API or page call
 * down one path. dispatch refuses ambiguous body lengths and rate-limits sign-ins. handle checks
 * the body limit and retries the handler's transaction. awaitPasswordWork parks a call until
 * password work is done, and finish writes the reply or applies a configured fault. A shared Call
 * carries the request, responder, format and timer between these steps. Large-body routes and page
 * refusal forms are recorded so that bodyLimitOf and refusalOf can answer before the HTTP server
 * has parsed a request.
 */
#include "server/http/api_router.h"

#include <QElapsedTimer>
#include <QHttpServerResponder>

#include "server/http/body_delimiting.h"
#include "server/http/http_error.h"
#include "server/store/database.h"
#include "server/support/policy.h"
#include "server/support/service_clock.h"

namespace kd::server {
namespace {

// Only routes added through add, addWithId and addWithIds get this prefix; pages and downloads are
// served at the path they are given.
const QString kApiBase = QStringLiteral("/api/v1");

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

const HeaderList kReplyHeaders = {{"Cache-Control", "no-store"}, {"X-Content-Type-Options", "nosniff"}};

// A page runs no script, loads nothing, is not framed and sends no referrer (its address may
// carry a link's token); its form may post only to this service.
const HeaderList kPageHeaders = {
    {"Content-Security-Policy",
     "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'; frame-ancestors 'none'"},
    {"Referrer-Policy", "no-referrer"},
    {"X-Frame-Options", "DENY"}};

QHttpServerResponse response(const QByteArray& contentType, const ApiRouter::Reply& reply,
                             const HeaderList& extraHeaders = {}) {
  QHttpServerResponse response(contentType, reply.body,
                               static_cast<QHttpServerResponse::StatusCode>(reply.code));
  // The common headers go first and the extra list after them, so a page reply carries both sets.
  for (const HeaderList* headers : {&kReplyHeaders, &extraHeaders})
    for (const auto& [name, value] : *headers) response.addHeader(name, value);
  return response;
}

// The reason phrase of the statuses a refusal on the wire may carry.
QByteArray reasonOf(int code) {
  // Any code not listed here gets the phrase "Bad Request".
  switch (code) {
    case status::kRequestTimeout:
      return "Request Timeout";
    case status::kPayloadTooLarge:
      return "Payload Too Large";
    case status::kHeaderTooLarge:
      return "Request Header Fields Too Large";
    default:
      return "Bad Request";
  }
}

// The same reply as bytes on the wire, closing the connection: for refusals written before the
// HTTP server has read the request.
QByteArray rawResponse(const QByteArray& contentType, const ApiRouter::Reply& reply,
                       const HeaderList& extraHeaders = {}) {
  // Connection: close tells the client to send nothing more on this connection. Content-Length
  // counts the body's bytes.
  QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.code) + ' ' + reasonOf(reply.code) +
                    "\r\nContent-Type: " + contentType +
                    "\r\nContent-Length: " + QByteArray::number(reply.body.size()) +
                    "\r\nConnection: close\r\n";
  for (const HeaderList* headers : {&kReplyHeaders, &extraHeaders})
    for (const auto& [name, value] : *headers) head += name + ": " + value + "\r\n";
  return head + "\r\n" + reply.body;
}

const QByteArray kJsonType = QByteArrayLiteral("application/json");
const QByteArray kHtmlType = QByteArrayLiteral("text/html; charset=utf-8");

QHttpServerResponse jsonResponse(const ApiRouter::Reply& reply) {
  return response(kJsonType, reply);
}

QHttpServerResponse htmlResponse(const ApiRouter::Reply& reply) {
  return response(kHtmlType, reply, kPageHeaders);
}

ApiRouter::Reply jsonReply(const Json& reply) {
  // A handler result that is not a JSON object, such as an array, null or a number, is sent as
  // "{}".
  return {status::kOk, QByteArray::fromStdString(dumpJson(reply.is_object() ? reply : Json::object()))};
}

const char* faultLabel(std::optional<ReplyFault> fault) {
  if (!fault) return "";
  switch (*fault) {
    case ReplyFault::Drop:
      return " (fault: drop)";
    case ReplyFault::InternalError:
      return " (fault: 500)";
    case ReplyFault::Stall:
      return " (fault: stall)";
  }
  return "";
}

void logRequest(QHttpServerRequest::Method method, const QUrl& url, int code, qint64 elapsedMs,
                std::optional<ReplyFault> fault = std::nullopt) {
  // Example line: "POST /api/v1/pairings 200 3 ms (fault: stall)". Only the path is logged, not
  // the query.
  qInfo("%s %s %d %lld ms%s", methodName(method).constData(), qPrintable(url.path()), code, elapsedMs,
        faultLabel(fault));
}

const QString kFailedMessage = QStringLiteral("O serviço não conseguiu concluir o pedido. Tente novamente.");
const QString kNotFoundMessage = QStringLiteral("Endereço não encontrado.");
const QString kAmbiguousLengthMessage = QStringLiteral("O tamanho do corpo do pedido é ambíguo.");
const QString kBusyMessage = QStringLiteral("O serviço está ocupado. Tente novamente em instantes.");

// Runs of a request whose transaction a concurrent one (another process on the same database)
// keeps overtaking, before it is answered 503.
constexpr int kTransactionAttempts = 8;

// Refuses a request whose body a proxy could delimit differently, and closes its connection. The
// server would go on to parse what follows on the connection, even bytes it already holds, as the
// next request: it stops reading it first. True when the request was refused.
bool refusedAmbiguousLength(const QHttpServerRequest& http, QHttpServerResponder& responder) {
  if (!hasAmbiguousBodyLength(http)) return false;
  logRequest(http.method(), http.url(), status::kBadRequest, 0);
  // The socket pointer is taken while the responder still holds it, because write moves the
  // responder away below.
  QTcpSocket* socket = responder.socket();
  // Cutting readyRead first keeps the server from parsing bytes already buffered after this
  // request as another request.
  QObject::disconnect(socket, &QTcpSocket::readyRead, nullptr, nullptr);
  QHttpServerResponse refusal = jsonResponse({status::kBadRequest, errorBody(kAmbiguousLengthMessage)});
  refusal.addHeader(QByteArrayLiteral("Connection"), QByteArrayLiteral("close"));
  refusal.write(std::move(responder));
  socket->disconnectFromHost();
  return true;
}

}  // namespace

QByteArray errorBody(const QString& message) {
  return QByteArray::fromStdString(dumpJson(Json{{"error", {{"message", toUtf8(message)}}}}));
}

ApiRouter::ApiRouter(QHttpServer& http, const Services& services, const RequestLimits& limits,
                     ReplyFaults faults)
    : m_http(http),
      m_services(services),
      m_faults(std::move(faults)),
      m_json{jsonResponse, errorBody},
      m_passwordWork(limits.passwordWorkers, limits.maxWaitingPasswordWork),
      m_signIns(limits.signInsPerMinute) {
  m_http.setMissingHandler([](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
    // Unmatched paths are checked for an ambiguous length too, since they can also carry a body
    // that hides a second request.
    if (refusedAmbiguousLength(request, responder)) return;
    logRequest(request.method(), request.url(), status::kNotFound, 0);
    responder.write(errorBody(kNotFoundMessage),
                    {{"Content-Type", "application/json"}, {"Cache-Control", "no-store"}},
                    QHttpServerResponder::StatusCode::NotFound);
  });
}

void ApiRouter::add(Method method, const QString& path, Handler handler, Access access, qsizetype bodyLimit) {
  // The route's fault is looked up once, at registration, and captured in its closure.
  const std::optional<ReplyFault> fault = addRoute(method, path, bodyLimit);
  ReplyHandler run = [handler = std::move(handler)](Request& request) { return jsonReply(handler(request)); };
  m_http.route(kApiBase + path, method,
               [this, run = std::move(run), access, fault, bodyLimit](const QHttpServerRequest& http,
                                                                      QHttpServerResponder&& responder) {
                 dispatch(http, std::move(responder), run, access, m_json, fault, bodyLimit);
               });
}

void ApiRouter::addWithId(Method method, const QString& path, IdHandler handler, Access access,
                          qsizetype bodyLimit) {
  const std::optional<ReplyFault> fault = addRoute(method, path, bodyLimit);
  m_http.route(kApiBase + path, method,
               [this, handler = std::move(handler), access, fault, bodyLimit](
                   const QString& id, const QHttpServerRequest& http, QHttpServerResponder&& responder) {
                 // The path id is captured by value in a new handler for each request, so dispatch
                 // sees the same one-argument ReplyHandler as plain routes.
                 dispatch(
                     http, std::move(responder),
                     [handler, id](Request& request) { return jsonReply(handler(request, id)); }, access,
                     m_json, fault, bodyLimit);
               });
}

void ApiRouter::addWithIds(Method method, const QString& path, TwoIdHandler handler) {
  const std::optional<ReplyFault> fault = addRoute(method, path);
  m_http.route(
      kApiBase + path, method,
      [this, handler = std::move(handler), fault](const QString& first, const QString& second,
                                                  const QHttpServerRequest& http,
                                                  QHttpServerResponder&& responder) {
        // Two-id routes always need a bearer session and pass no body limit, so dispatch's
        // declared default applies.
        dispatch(
            http, std::move(responder),
            [handler, first, second](Request& request) { return jsonReply(handler(request, first, second)); },
            Access::Bearer, m_json, fault);
      });
}

void ApiRouter::addPage(Method method, const QString& path, PageHandler handler, RefusalPage refusalPage) {
  // The refusal form is indexed by the page's exact Latin-1 path, so refusalOf can refuse that
  // page's requests in HTML.
  m_pages.insert(path.toLatin1(), refusalPage);
  m_http.route(
      path, method,
      [this, handler = std::move(handler), format = ReplyFormat{htmlResponse, std::move(refusalPage)}](
          const QHttpServerRequest& http, QHttpServerResponder&& responder) {
        // Pages are always public, get no fault and are not entered in the route set that
        // requireFaultRoutesKnown checks.
        dispatch(http, std::move(responder), handler, Access::Public, format, std::nullopt);
      });
}

void ApiRouter::addDownloads(const QString& path, DownloadHandler handler) {
  m_http.route(path + QStringLiteral("/<arg>"), Method::Get,
               [handler = std::move(handler)](const QString& name, const QHttpServerRequest& http,
                                              QHttpServerResponder&& responder) {
                 // Downloads skip dispatch: no transaction, access check, body limit, rate limit
                 // or fault applies to them.
                 if (refusedAmbiguousLength(http, responder)) return;
                 QElapsedTimer timer;
                 timer.start();
                 QByteArray contentType = QByteArrayLiteral("application/json");
                 // The reply starts as 404 and becomes 200 only when the handler returns a
                 // download. A thrown exception turns it into 500.
                 Reply reply{status::kNotFound, errorBody(kNotFoundMessage)};
                 try {
                   if (std::optional<Download> download = handler(name)) {
                     contentType = std::move(download->contentType);
                     reply = {status::kOk, std::move(download->body)};
                   }
                 } catch (const std::exception& failure) {
                   qWarning("falha interna: %s", failure.what());
                   reply = {status::kInternalError, errorBody(kFailedMessage)};
                 }
                 logRequest(http.method(), http.url(), reply.code, timer.elapsed());
                 response(contentType, reply).write(std::move(responder));
               });
}

void ApiRouter::requireFaultRoutesKnown() const {
  m_faults.requireKnownRoutes(m_routes);
}

qsizetype ApiRouter::bodyLimitOf(const QByteArray& method, const QByteArray& path) const {
  // Example: "/api/v1/files/abc" splits into "", "api", "v1", "files", "abc" and matches a route
  // stored as "/api/v1/files/<arg>".
  const QList<QByteArray> segments = path.split('/');
  for (const LargeBodyRoute& route : m_largeBodies) {
    if (route.method != method || route.segments.size() != segments.size()) continue;
    bool matches = true;
    for (qsizetype i = 0; matches && i < segments.size(); ++i)
      matches = route.segments[i] == segments[i] || (route.segments[i] == "<arg>" && !segments[i].isEmpty());
    if (matches) return route.limit;
  }
  // Only routes above the default limit are stored, so every other path gets
  // policy::kMaxBodyBytes.
  return policy::kMaxBodyBytes;
}

QByteArray ApiRouter::refusalOf(const QByteArray& path, int status, const QString& message) const {
  // Only an exact page path gets the HTML refusal; any other path, API or unknown, gets the JSON
  // error body.
  const auto page = m_pages.constFind(path);
  if (page != m_pages.cend()) return rawResponse(kHtmlType, {status, (*page)(message)}, kPageHeaders);
  return rawResponse(kJsonType, {status, errorBody(message)});
}

std::optional<ReplyFault> ApiRouter::addRoute(Method method, const QString& path, qsizetype bodyLimit) {
  // Limits at or below the default need no entry here, because handle checks the call's own limit
  // once the body is read.
  if (bodyLimit > policy::kMaxBodyBytes)
    m_largeBodies.push_back({methodName(method), (kApiBase + path).toLatin1().split('/'), bodyLimit});
  const QString key = routeKey(method, path);
  m_routes.insert(key);
  return m_faults.forRoute(key);
}

// Held by shared_ptr because a call waiting for password work outlives dispatch. The completion
// callback keeps it alive, and the disconnect watch holds only a weak pointer.
struct ApiRouter::Call {
  Request request;
  QHttpServerResponder responder;
  ReplyHandler handler;
  Access access;
  ReplyFormat format;
  std::optional<ReplyFault> fault;
  qsizetype bodyLimit;
  QElapsedTimer timer;
  // The connection closed while the call waited for password work: nobody is left to answer.
  bool abandoned = false;
};

void ApiRouter::dispatch(const QHttpServerRequest& http, QHttpServerResponder&& responder,
                         const ReplyHandler& handler, Access access, const ReplyFormat& format,
                         std::optional<ReplyFault> fault, qsizetype bodyLimit) {
  if (refusedAmbiguousLength(http, responder)) return;
  auto call = std::make_shared<Call>(Call{.request = Request(http, m_services, m_services.clock.nowMs()),
                                          .responder = std::move(responder),
                                          .handler = handler,
                                          .access = access,
                                          .format = format,
                                          .fault = fault,
                                          .bodyLimit = bodyLimit,
                                          .timer = {}});
  call->timer.start();
  if (access == Access::SignIn) {
    // attempt returns the seconds to wait, or zero when the address may try. A refused sign-in
    // never reaches the handler or a transaction, and it gets Retry-After with the same number.
    if (const qint64 wait = m_signIns.attempt(call->request.remoteAddress(), call->request.now())) {
      const QString message =
          QStringLiteral(
              "Muitas tentativas de entrada deste endereço. Aguarde %1 segundos e tente novamente.")
              .arg(wait);
      finish(*call, {status::kTooManyRequests, format.refusalBody(message), wait});
      return;
    }
  }
  run(call);
}

void ApiRouter::run(const std::shared_ptr<Call>& call) {
  // No reply means the call is parked for password work. The completion callback calls run again,
  // which restarts handle from the body-limit check with a fresh attempt count.
  if (std::optional<Reply> reply = handle(call)) finish(*call, std::move(*reply));
}

std::optional<ApiRouter::Reply> ApiRouter::handle(const std::shared_ptr<Call>& call) {
  Request& request = call->request;
  const ReplyFormat& format = call->format;
  if (request.rawBody().size() > call->bodyLimit)
    return Reply{status::kPayloadTooLarge, format.refusalBody(QStringLiteral("O pedido é grande demais."))};
  for (int attempt = 1;; ++attempt) {
    request.restart();
    try {
      return transact(*call);
    } catch (const TransactionConflict& conflict) {
      // Example: conflicts on attempts 1 to 7 retry at once; the 8th is logged and answered 503
      // with a one-second Retry-After.
      if (attempt < kTransactionAttempts) continue;
      qWarning("conflito entre transações: %s", conflict.what());
      return Reply{status::kUnavailable, format.refusalBody(kBusyMessage), 1};
    } catch (const PasswordWorkNeeded& needed) {
      // The handler asks for password work by throwing. When the work is started the call is
      // parked; otherwise it gets 503.
      if (awaitPasswordWork(call, needed)) return std::nullopt;
      return Reply{status::kUnavailable, format.refusalBody(kBusyMessage), 1};
    } catch (const HttpError& refusal) {
      // A refusal keeps its own status, message and retry delay, written in the route's format,
      // JSON or page.
      return Reply{refusal.status(), format.refusalBody(refusal.message()), refusal.retryAfterSeconds()};
    } catch (const std::exception& failure) {
      qWarning("falha interna: %s", failure.what());
      return Reply{status::kInternalError, format.refusalBody(kFailedMessage)};
    }
  }
}

ApiRouter::Reply ApiRouter::transact(Call& call) {
  Request& request = call.request;
  Reply reply{status::kOk, {}};
  {
    Transaction transaction(m_services.db);
    try {
      // For Bearer routes the session is resolved inside the same transaction, before the handler
      // runs.
      if (call.access == Access::Bearer) request.session();
      reply = call.handler(request);
    } catch (const HttpError& refusal) {
      // A refusal that keeps its changes commits them before it is rethrown. Its mails are still
      // not sent, because the rethrow skips the outbox step below.
      if (refusal.keepChanges()) transaction.commit();
      throw;
    }
    transaction.commit();
  }
  // Mail reaches the outbox only after a commit that ends without a throw.
  for (const OutboxMessage& message : request.mails()) m_services.outbox.append(message, request.now());
  return reply;
}

bool ApiRouter::awaitPasswordWork(const std::shared_ptr<Call>& call, const PasswordWorkNeeded& needed) {
  QTcpSocket* socket = call->responder.socket();
  const std::weak_ptr<Call> waiting = call;
  const QMetaObject::Connection closed =
      QObject::connect(socket, &QAbstractSocket::disconnected, socket, [waiting] {
        if (const std::shared_ptr<Call> abandoned = waiting.lock()) abandoned->abandoned = true;
      });
  // On completion the watch is removed, and the call runs again from the start unless its
  // connection closed in the meantime.
  const bool started = m_passwordWork.start(needed.work, &m_http, [this, call, closed] {
    QObject::disconnect(closed);
    if (!call->abandoned) run(call);
  });
  // When the work is not started nothing will remove the watch later, so it is removed here.
  if (!started) QObject::disconnect(closed);
  return started;
}

void ApiRouter::finish(Call& call, Reply reply) {
  // The InternalError fault replaces whatever the handler answered, even after its transaction has
  // committed.
  if (call.fault == ReplyFault::InternalError)
    reply = {status::kInternalError, call.format.refusalBody(kFailedMessage)};
  // The logged code is the reply's code, even for Drop and Stall, where nothing is sent.
  logRequest(call.request.method(), call.request.url(), reply.code, call.timer.elapsed(), call.fault);
  if (call.fault == ReplyFault::Drop) {
    call.responder.socket()->disconnectFromHost();
  } else if (call.fault == ReplyFault::Stall) {
    // Stall keeps the responder in m_stalled, so the connection stays open and unanswered for as
    // long as the router holds it.
    m_stalled.push_back(std::make_unique<QHttpServerResponder>(std::move(call.responder)));
  } else {
    QHttpServerResponse response = call.format.response(reply);
    // Retry-After is sent only for a positive delay: the 429, the 503s and refusals that set one.
    if (reply.retryAfterSeconds > 0)
      response.addHeader(QByteArrayLiteral("Retry-After"), QByteArray::number(reply.retryAfterSeconds));
    response.write(std::move(call.responder));
  }
}

}  // namespace kd::server
