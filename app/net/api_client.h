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

class QNetworkAccessManager;
class QNetworkRequest;

namespace kd {

class InstallationId;

struct ApiClientSettings {
  // The service's API base URL; request paths are appended to it directly.
  QString baseUrl;
  // Development builds only: a CA certificate file trusted in addition to the system's.
  QString extraCaFile;
  // From the start of sending until the status line and headers have arrived.
  std::chrono::milliseconds headLimit{25000};
};

// One request to the service: the method, an optional JSON body and extra headers that are
// added last and replace a standard header of the same name.
struct ApiCall {
  QByteArray method = "GET";
  std::optional<Json> body = std::nullopt;
  std::vector<std::pair<QByteArray, QByteArray>> extra = {};
  // Replaces the client's limit for the reply head, e.g. for a call that must not hold anything up.
  std::optional<std::chrono::milliseconds> headLimit = std::nullopt;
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
  using TokenSource = std::function<QString()>;

  ApiClient(ApiClientSettings settings, InstallationId& installationId, TokenSource token);
  ~ApiClient();
  ApiClient(const ApiClient&) = delete;
  ApiClient& operator=(const ApiClient&) = delete;

  // Sends one request and returns the reply's JSON object. Raises a GeneralFailure for a base
  // URL that is not HTTPS and for service errors, ConnectionFailure when no reply could be had,
  // TimeoutFailure when the reply head did not arrive in time, StateFailure "SESSION_EXPIRED" for
  // 401 outside "/auth/", and the parser's failures for a body that is not a JSON object.
  QCoro::Task<Json> api(QString path, ApiCall call = {});

 private:
  QNetworkRequest buildRequest(const QUrl& url, const ApiCall& call);

  ApiClientSettings m_settings;
  InstallationId& m_installationId;
  TokenSource m_token;
  QSslConfiguration m_tls;
  std::unique_ptr<QNetworkAccessManager> m_network;
};

}  // namespace kd
