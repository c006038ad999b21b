/*
 * Blocking helpers for HTTPS calls to the test service. call serialises a Json body, callRaw
 * prefixes the server's base URL and callUrl sends to any address; all go through send, which
 * builds the request with the caller's fixed headers, installation id and token, and through
 * awaitReplies, which runs a local event loop until every reply has finished or 60 seconds pass
 * and then turns each into a ServiceReply. signIn replaces the stored token only when the service
 * accepts the login. The free helpers build records of the right shape from random bytes.
 */
#include "service_caller.h"

#include <QEventLoop>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QSslCertificate>
#include <QTimer>
#include <QUuid>
#include <algorithm>

namespace kd::test {

QString ServiceReply::message() const {
  // Empty unless the body is an object whose "error" is an object; a missing "message" also gives
  // empty.
  if (!body.is_object() || !body.contains("error") || !body["error"].is_object()) return {};
  return toQString(body["error"].value("message", ""));
}

QByteArray ServiceReply::header(const QByteArray& name) const {
  // The first header whose name matches regardless of case.
  for (const auto& [key, value] : headers)
    if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
  return {};
}

ServiceCaller::ServiceCaller(const TestServer& server)
    : m_server(server), m_tls(QSslConfiguration::defaultConfiguration()), m_installation(newUuid()) {
  m_tls.setCaCertificates(QSslCertificate::fromPath(server.caCertificatePath()));
}

ServiceReply ServiceCaller::call(const QByteArray& method, const QString& path,
                                 const std::optional<Json>& body, const HeaderList& headers) {
  return callRaw(method, path, body ? QByteArray::fromStdString(dumpJson(*body)) : QByteArray(), headers);
}

ServiceReply ServiceCaller::callRaw(const QByteArray& method, const QString& path, const QByteArray& body,
                                    const HeaderList& headers) {
  return callUrl(method, QUrl(m_server.baseUrl() + path), body, headers);
}

QNetworkReply* ServiceCaller::send(const QByteArray& method, const QUrl& url, const QByteArray& body,
                                   const HeaderList& headers) {
  QNetworkRequest request(url);
  request.setSslConfiguration(m_tls);
  request.setRawHeader("Content-Type", "application/json");
  request.setRawHeader("X-Client-Type", "native");
  request.setRawHeader("X-KD-Installation", m_installation.toLatin1());
  if (!m_token.isEmpty()) request.setRawHeader("Authorization", "Bearer " + m_token.toLatin1());
  // Headers given by the caller come after the defaults and replace one of the same name, as the
  // form posts do with Content-Type.
  for (const auto& [name, value] : headers) request.setRawHeader(name, value);
  // A custom request accepts any method name, with the body sent as given.
  return m_network.sendCustomRequest(request, method, body);
}

ServiceReply ServiceCaller::callUrl(const QByteArray& method, const QUrl& url, const QByteArray& body,
                                    const HeaderList& headers) {
  return awaitReplies({send(method, url, body, headers)}).front();
}

std::vector<ServiceReply> ServiceCaller::callTogether(const std::vector<SentCall>& calls) {
  std::vector<QNetworkReply*> sent;
  for (const SentCall& call : calls) {
    // Each call goes out through its own caller, so it carries that caller's token and
    // installation id while all of them share one wait.
    const QByteArray body = call.body ? QByteArray::fromStdString(dumpJson(*call.body)) : QByteArray();
    sent.push_back(call.caller->send(call.method, QUrl(call.caller->m_server.baseUrl() + call.path), body,
                                     call.headers));
  }
  return awaitReplies(sent);
}

std::vector<ServiceReply> ServiceCaller::awaitReplies(const std::vector<QNetworkReply*>& sent) {
  QEventLoop loop;
  // After 60 seconds the loop ends anyway, and replies still unfinished are read as they stand.
  QTimer::singleShot(60000, &loop, &QEventLoop::quit);
  const auto allFinished = [&sent] {
    return std::all_of(sent.begin(), sent.end(),
                       [](const QNetworkReply* reply) { return reply->isFinished(); });
  };
  for (QNetworkReply* reply : sent)
    QObject::connect(reply, &QNetworkReply::finished, &loop, [&] {
      // Every reply's finished signal checks all of them, so the loop ends on whichever finishes
      // last.
      if (allFinished()) loop.quit();
    });
  // If everything had already finished before the connections were made, no signal would come and
  // exec would sit until the timer.
  if (!allFinished()) loop.exec();
  std::vector<ServiceReply> results;
  for (QNetworkReply* reply : sent) {
    ServiceReply result;
    // The status attribute is absent when no HTTP reply came, which reads as 0.
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.error = reply->error();
    result.text = reply->readAll();
    result.headers = reply->rawHeaderPairs();
    // Parsing without exceptions yields a discarded value for text that is not JSON, such as an
    // HTML page; that is stored as null.
    result.body = Json::parse(result.text.cbegin(), result.text.cend(), nullptr, false);
    if (result.body.is_discarded()) result.body = nullptr;
    // The reply is freed once control returns to an event loop, after its data has been copied
    // out.
    reply->deleteLater();
    results.push_back(std::move(result));
  }
  return results;
}

Json testEnvelope(int plaintextBytes) {
  QByteArray nonce(24, Qt::Uninitialized);
  // A 24-byte nonce and a ciphertext 16 bytes longer than the plaintext, the sizes of that
  // algorithm; with the default 32 the ciphertext is 48 random bytes.
  QByteArray ciphertext(plaintextBytes + 16, Qt::Uninitialized);
  for (QByteArray* bytes : {&nonce, &ciphertext})
    for (char& byte : *bytes) byte = static_cast<char>(QRandomGenerator::global()->generate());
  return {{"version", 1},
          {"algorithm", "xchacha20poly1305"},
          {"nonce", nonce.toBase64().toStdString()},
          {"ciphertext", ciphertext.toBase64().toStdString()}};
}

Json testKeyring(int version, const QString& keyId) {
  // Version 2 carries only the key id and a recovery envelope; every other version gets the
  // version-1 shape with kdf, salt and wrapped key.
  if (version == 2) return {{"version", 2}, {"key_id", toUtf8(keyId)}, {"recovery", testEnvelope()}};
  return {{"version", 1},
          {"key_id", toUtf8(keyId)},
          {"kdf", {{"algorithm", "argon2id13"}, {"ops", 3}, {"memory", 67108864}}},
          {"salt", QByteArray(16, 'k').toBase64().toStdString()},
          {"wrapped", testEnvelope()},
          {"recovery", testEnvelope()}};
}

QString newUuid() {
  return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

ServiceReply ServiceCaller::signIn(const QString& email, const QString& password, const QString& otp) {
  const QString saved = m_token;
  // Cleared so the login request goes without an Authorization header.
  m_token.clear();
  ServiceReply reply = post(QStringLiteral("/auth/login"), {{"email", toUtf8(email)},
                                                            {"password", toUtf8(password)},
                                                            {"otp", toUtf8(otp)},
                                                            {"device_name", "Keldora em linux"}});
  // A refused login keeps the token held before the call.
  m_token = reply.status == 200 ? toQString(reply.body["token"].get<std::string>()) : saved;
  return reply;
}

}  // namespace kd::test
