#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPair>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>
#include <optional>
#include <vector>

#include "core/json.h"
#include "test_server.h"

namespace kd::test {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

struct ServiceReply {
  int status = 0;  // 0 when no reply came
  QNetworkReply::NetworkError error = QNetworkReply::NoError;
  Json body;                                        // the parsed reply; null when it was not JSON
  QByteArray text;                                  // the reply as received (the HTML of a page)
  HeaderList headers;                               // the reply's headers
  QString message() const;                          // "error"."message", or empty
  QByteArray header(const QByteArray& name) const;  // the value of a header, or empty
};

class ServiceCaller;

// One call of several sent at the same time, each by its caller (with that caller's token).
struct SentCall {
  ServiceCaller* caller;
  QByteArray method;
  QString path;
  std::optional<Json> body = std::nullopt;
  HeaderList headers = {};
};

// Plain HTTPS calls to a TestServer, trusting its CA only, with an optional bearer token.
class ServiceCaller {
 public:
  explicit ServiceCaller(const TestServer& server);

  ServiceReply call(const QByteArray& method, const QString& path,
                    const std::optional<Json>& body = std::nullopt, const HeaderList& headers = {});
  ServiceReply callRaw(const QByteArray& method, const QString& path, const QByteArray& body,
                       const HeaderList& headers = {});
  // A call to any address of the service, e.g. a page outside "/api/v1".
  ServiceReply callUrl(const QByteArray& method, const QUrl& url, const QByteArray& body,
                       const HeaderList& headers = {});
  // Sends every call before waiting for any reply; the replies in the order of the calls.
  static std::vector<ServiceReply> callTogether(const std::vector<SentCall>& calls);
  ServiceReply get(const QString& path) { return call("GET", path); }
  ServiceReply post(const QString& path, const Json& body, const HeaderList& headers = {}) {
    return call("POST", path, body, headers);
  }
  ServiceReply put(const QString& path, const Json& body, const HeaderList& headers = {}) {
    return call("PUT", path, body, headers);
  }

  void setToken(const QString& token) { m_token = token; }
  const QString& token() const { return m_token; }
  const QString& installationId() const { return m_installation; }

  // Signs in with e-mail and password (no second factor), keeps the token and returns the reply.
  ServiceReply signIn(const QString& email, const QString& password, const QString& otp = {});

 private:
  QNetworkReply* send(const QByteArray& method, const QUrl& url, const QByteArray& body,
                      const HeaderList& headers);
  static std::vector<ServiceReply> awaitReplies(const std::vector<QNetworkReply*>& sent);

  const TestServer& m_server;
  QNetworkAccessManager m_network;
  QSslConfiguration m_tls;
  QString m_token;
  QString m_installation;
};

// Records of the shape the service checks; their bytes are random, nothing opens them.
Json testEnvelope(int plaintextBytes = 32);
Json testKeyring(int version, const QString& keyId);
QString newUuid();

}  // namespace kd::test
