#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "core/json.h"
#include "core/secret_bytes.h"

class QNetworkAccessManager;
class QNetworkRequest;

namespace kd {

class InstallationId;

struct ApiClientSettings {
  // The service's API base URL; request paths are appended to it directly.
  QString baseUrl;
  // Development builds only: a CA certificate file trusted in addition to the system's.
  QString extraCaFile;
  // The longest a call may take, from the start of sending until the whole reply has arrived.
  std::chrono::milliseconds timeLimit{25000};
  // The largest reply body accepted, in bytes (1 GiB). A page of changes holds at most 500 items
  // whose envelopes carry at most 1 MiB each (about 1.4 MB in Base64): under 700 MB as JSON.
  qint64 replyLimit = qint64{1} << 30;
};

// One request to the service: the method, an optional JSON body and extra headers that are
// added last and replace a standard header of the same name.
struct ApiCall {
  QByteArray method = "GET";
  std::optional<Json> body = std::nullopt;
  std::vector<std::pair<QByteArray, QByteArray>> extra = {};
  // Replaces the client's time limit for this call, e.g. for a call that must not hold anything up.
  std::optional<std::chrono::milliseconds> timeLimit = std::nullopt;
};

// A POST with the given JSON body ({} when none is given).
inline ApiCall postCall(Json body = Json::object()) {
  ApiCall call;
  call.method = "POST";
  call.body = std::move(body);
  return call;
}

// The service's JSON API over HTTPS. TLS is verified, redirects are never followed (a 3xx reply
// is returned like any other), and a request carries the bearer token read from `token` at the
// moment it is built (no header while it answers empty). The client must outlive the requests it
// has started; the installation identifier object must outlive the client.
class ApiClient {
 public:
  // The session token at this moment (empty for none), as a copy the request wipes once used.
  using TokenSource = std::function<SecretBytes()>;

  ApiClient(ApiClientSettings settings, InstallationId& installationId, TokenSource token);
  ~ApiClient();
  ApiClient(const ApiClient&) = delete;
  ApiClient& operator=(const ApiClient&) = delete;

  // Sends one request and returns the reply's JSON object. Raises a GeneralFailure for a base
  // URL that is not HTTPS and for service errors, ConnectionFailure when no reply could be had,
  // TimeoutFailure when the whole reply did not arrive in time, FormatFailure for a reply body
  // above the size cap, StateFailure "SESSION_EXPIRED" for 401 outside "/auth/", and the
  // parser's failures for a body that is not a JSON object.
  [[nodiscard]] QCoro::Task<Json> api(QString path, ApiCall call = {});
  // Ends every call still waiting for its reply: each fails at once as a broken connection, so
  // nothing stays suspended on a reply that will never come.
  void abortCalls();

 private:
  QNetworkRequest buildRequest(const QUrl& url, const ApiCall& call);

  ApiClientSettings m_settings;
  InstallationId& m_installationId;
  TokenSource m_token;
  QSslConfiguration m_tls;
  std::unique_ptr<QNetworkAccessManager> m_network;
};

}  // namespace kd
