#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QHttpServerRequest>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/json.h"
#include "server/auth/tokens.h"
#include "server/support/outbox.h"

namespace kd::server {

class Database;
class ServiceClock;

// What every request handler may use.
struct Services {
  Database& db;
  const Outbox& outbox;
  const ServiceClock& clock;
  QString websiteUrl;  // where links in e-mails point, without a trailing "/"
};

// "GET", "POST", … of a method or a request.
QByteArray methodName(QHttpServerRequest::Method method);
QByteArray methodName(const QHttpServerRequest& http);

// A request body as a JSON object; an HttpError 400 when it is not valid JSON or not an object.
Json parseRequestBody(const QByteArray& raw);

// One request as a handler sees it: the time it arrived, its body parsed on demand, the bearer
// session checked on demand, and the e-mails to send once its changes are stored. It keeps its own
// copy of what arrived, so that it outlives the HTTP server's request while password work runs.
class Request {
 public:
  Request(const QHttpServerRequest& http, const Services& services, qint64 nowMs);

  // Before the handler runs (again, after password work or a transaction conflict): forgets the
  // session and queued e-mails, keeps the password results.
  void restart();

  qint64 now() const { return m_now; }
  Database& db() const { return m_services.db; }
  const Services& services() const { return m_services; }

  // The body as a JSON object; 400 when it is not one.
  const Json& body();
  const QByteArray& rawBody() const { return m_rawBody; }
  QByteArray header(const QByteArray& name) const;
  QUrl url() const { return m_url; }
  QHttpServerRequest::Method method() const { return m_method; }
  const QHostAddress& remoteAddress() const { return m_remoteAddress; }
  // Method and path, e.g. "PUT /api/v1/vault/items/…" (fingerprints of idempotent writes).
  QByteArray methodAndPath() const;

  // The session of the bearer token; 401 when the token is missing, unknown, expired or revoked.
  const Session& session();
  const QString& accountId() { return session().accountId; }

  // The "X-KD-Installation" identifier, or an empty text when absent or malformed.
  QString installationId() const;

  // Argon2id, off the event loop: whether the password matches the encoded hash, and a new encoded
  // hash of a password. The first call for given inputs throws PasswordWorkNeeded; once the work
  // is done the handler runs again and the call returns its result.
  bool passwordMatches(const QString& encodedHash, const QString& password);
  QString hashedPassword(const QString& password);

  // Queues an e-mail; it is written to the outbox only if the request's changes are stored.
  void mail(OutboxMessage message) { m_mails.push_back(std::move(message)); }
  const std::vector<OutboxMessage>& mails() const { return m_mails; }

 private:
  struct PasswordResult;
  // The result for `key`, or PasswordWorkNeeded with `work` filling it in.
  const PasswordResult& passwordResult(const QByteArray& key, std::function<void(PasswordResult&)> work);

  QHttpServerRequest::Method m_method;
  QUrl m_url;
  QList<QPair<QByteArray, QByteArray>> m_headers;
  QHostAddress m_remoteAddress;
  const Services& m_services;
  qint64 m_now;
  QByteArray m_rawBody;
  std::optional<Json> m_body;
  std::optional<Session> m_session;
  std::vector<OutboxMessage> m_mails;
  std::vector<std::shared_ptr<PasswordResult>> m_passwordResults;
};

}  // namespace kd::server
