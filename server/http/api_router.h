#pragma once

#include <QHash>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QHttpServerResponse>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/json.h"
#include "server/auth/password_work.h"
#include "server/auth/sign_in_attempts.h"
#include "server/connections/route_limits.h"
#include "server/http/reply_faults.h"
#include "server/http/request.h"
#include "server/support/policy.h"

namespace kd::server {

// How much of the service's work one kind of request may take.
struct RequestLimits {
  int passwordWorkers = 1;          // threads for Argon2id
  int maxWaitingPasswordWork = 64;  // sign-ins checked or waiting at once; more are answered 503
  int signInsPerMinute = 30;        // sign-in attempts of one client address in a minute
};

// Binds the service's endpoints under "/api/v1", and the few pages a person opens in a browser,
// and runs each request the same way: size limit, one database transaction, e-mails sent after the
// changes are stored, one log line without queries, bodies or headers. A transaction that
// conflicts with a concurrent one (another process on the same database) runs the request again. Endpoints
// answer JSON (at least {}, errors as {"error": {"message"}}); pages answer HTML that may run no script. A
// route with a fault (tests only) loses its reply after the request was handled. Downloads (the update feed's
// files) are logged the same way but touch no database. On every address, a request whose body a proxy could
// delimit otherwise is refused (400) and its connection closed.
class ApiRouter : public RouteLimits {
 public:
  // The status and body of a reply, and the seconds of its "Retry-After" (none when 0).
  struct Reply {
    int code;
    QByteArray body;
    qint64 retryAfterSeconds = 0;
  };

  using Handler = std::function<Json(Request&)>;
  using IdHandler = std::function<Json(Request&, const QString& id)>;
  using TwoIdHandler = std::function<Json(Request&, const QString& first, const QString& second)>;
  using PageHandler = std::function<Reply(Request&)>;
  // A file a client downloads: its media type and bytes.
  struct Download {
    QByteArray contentType;
    QByteArray body;
  };
  // The file of that name, or nothing when there is none.
  using DownloadHandler = std::function<std::optional<Download>(const QString& name)>;
  // The HTML page that tells a person the sentence of a refusal or failure.
  using RefusalPage = std::function<QByteArray(const QString& message)>;
  using Method = QHttpServerRequest::Method;
  // Whether the endpoint needs a live bearer token (checked before anything else is read), or is
  // public, or is a public sign-in attempt, counted against its client address's limit.
  enum class Access { Bearer, Public, SignIn };

  ApiRouter(QHttpServer& http, const Services& services, const RequestLimits& limits,
            ReplyFaults faults = {});

  // `path` follows "/api/v1"; in `addWithId` it holds one "<arg>" standing for the id. A request
  // body larger than `bodyLimit` is refused before the handler runs.
  void add(Method method, const QString& path, Handler handler, Access access = Access::Bearer,
           qsizetype bodyLimit = policy::kMaxBodyBytes);
  void addWithId(Method method, const QString& path, IdHandler handler, Access access = Access::Bearer,
                 qsizetype bodyLimit = policy::kMaxBodyBytes);
  // The same with two "<arg>" in `path`, given to the handler in their order.
  void addWithIds(Method method, const QString& path, TwoIdHandler handler);
  // A public page at `path` (outside "/api/v1"): the handler gives the status and HTML; a refusal
  // or failure is answered with `refusalPage`.
  void addPage(Method method, const QString& path, PageHandler handler, RefusalPage refusalPage);
  // Files at `path` + "/<name>" (outside "/api/v1"), GET only: public, without a database
  // transaction. A name without a file is answered 404 like an unknown path.
  void addDownloads(const QString& path, DownloadHandler handler);

  // std::runtime_error when a fault names a route that was never added.
  void requireFaultRoutesKnown() const;

  // A path without a route has the usual limit; a refusal is a page for a page's path, else JSON.
  qsizetype bodyLimitOf(const QByteArray& method, const QByteArray& path) const override;
  QByteArray refusalOf(const QByteArray& path, int status, const QString& message) const override;

 private:
  // Every route's handler in one form: an endpoint's handler is wrapped to give its JSON reply.
  using ReplyHandler = PageHandler;
  // How the replies of a route are written: the response with its headers, and the body telling
  // the sentence of a refusal.
  struct ReplyFormat {
    QHttpServerResponse (*response)(const Reply& reply);
    RefusalPage refusalBody;
  };

  // A route whose body may be larger than the usual limit.
  struct LargeBodyRoute {
    QByteArray method;
    QList<QByteArray> segments;  // of its full path; "<arg>" stands for any one segment
    qsizetype limit;
  };

  // One request from its arrival to its reply, which may wait for password work.
  struct Call;

  // Records the route and returns its fault, if any.
  std::optional<ReplyFault> addRoute(Method method, const QString& path,
                                     qsizetype bodyLimit = policy::kMaxBodyBytes);
  void dispatch(const QHttpServerRequest& http, QHttpServerResponder&& responder, const ReplyHandler& handler,
                Access access, const ReplyFormat& format, std::optional<ReplyFault> fault,
                qsizetype bodyLimit = policy::kMaxBodyBytes);
  // Runs the call's handler and replies, unless the handler waits for password work: then it runs
  // again once that is done.
  void run(const std::shared_ptr<Call>& call);
  // The reply, or nothing while password work runs for it. A request whose transaction conflicts
  // with a concurrent one runs again from the start.
  std::optional<Reply> handle(const std::shared_ptr<Call>& call);
  // The handler in one transaction; its e-mails are sent once its changes are stored.
  Reply transact(Call& call);
  // Queues the work; false when too much waits already.
  bool awaitPasswordWork(const std::shared_ptr<Call>& call, const PasswordWorkNeeded& needed);
  void finish(Call& call, Reply reply);

  QHttpServer& m_http;
  const Services& m_services;
  ReplyFaults m_faults;
  QSet<QString> m_routes;
  std::vector<LargeBodyRoute> m_largeBodies;
  QHash<QByteArray, RefusalPage> m_pages;  // by path
  const ReplyFormat m_json;
  PasswordWork m_passwordWork;
  SignInAttempts m_signIns;
  // Replies held back by a "stall" fault: their connections stay open until the service ends.
  std::vector<std::unique_ptr<QHttpServerResponder>> m_stalled;
};

// {"error": {"message": message}} as the body of a reply.
QByteArray errorBody(const QString& message);

}  // namespace kd::server
