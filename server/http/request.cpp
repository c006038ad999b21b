#include "server/http/request.h"

#include <QMetaEnum>
#include <QRegularExpression>

#include "server/http/http_error.h"

namespace kd::server {

Request::Request(const QHttpServerRequest& http, const Services& services, qint64 nowMs)
    : m_http(http), m_services(services), m_now(nowMs), m_rawBody(http.body()) {}

Json parseRequestBody(const QByteArray& raw) {
  Json parsed = Json::parse(raw.cbegin(), raw.cend(), nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded() || !parsed.is_object())
    throw HttpError(status::kBadRequest, QStringLiteral("O corpo do pedido deve ser um objeto JSON válido."));
  return parsed;
}

const Json& Request::body() {
  if (!m_body) m_body = parseRequestBody(m_rawBody);
  return *m_body;
}

QByteArray methodName(QHttpServerRequest::Method method) {
  const QMetaEnum methods = QMetaEnum::fromType<QHttpServerRequest::Method>();
  return QByteArray(methods.valueToKey(static_cast<int>(method))).toUpper();
}

QByteArray methodName(const QHttpServerRequest& http) {
  return methodName(http.method());
}

QByteArray Request::methodAndPath() const {
  return methodName(m_http) + ' ' + m_http.url().path(QUrl::FullyEncoded).toLatin1();
}

const Session& Request::session() {
  if (!m_session) {
    const QByteArray authorization = m_http.value("Authorization");
    const QByteArray prefix = "Bearer ";
    std::optional<Session> found;
    if (authorization.startsWith(prefix))
      found = findSession(db(), QString::fromLatin1(authorization.mid(prefix.size()).trimmed()), m_now);
    if (!found)
      throw HttpError(status::kUnauthorized,
                      QStringLiteral("Sua sessão expirou. Entre novamente na sua conta."));
    m_session = std::move(found);
  }
  return *m_session;
}

QString Request::installationId() const {
  static const QRegularExpression pattern(QStringLiteral("^[a-f0-9-]{36}$"));
  const QString value = QString::fromLatin1(m_http.value("X-KD-Installation"));
  return pattern.match(value).hasMatch() ? value : QString();
}

}  // namespace kd::server
