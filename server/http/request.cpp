/*
 * Holds one request across several runs of its handler. The copied request data stays fixed;
 * restart() drops the session and queued e-mails, while the password results live on. A password
 * call with no ready result throws PasswordWorkNeeded carrying a closure that fills a shared
 * result. On the next run the same call finds it by key and returns it.
 */
#include "server/http/request.h"

#include <QMetaEnum>
#include <QRegularExpression>

#include <sodium.h>

#include <stdexcept>

#include "server/auth/password_hash.h"
#include "server/auth/password_work.h"
#include "server/http/http_error.h"

namespace kd::server {

// One Argon2id result: whether a password matched, or a new hash; `failed` when the work threw.
struct Request::PasswordResult {
  QByteArray key;
  bool ready = false;
  bool failed = false;
  bool matches = false;
  QString hash;
};

namespace {

// A digest of a password, to recognise it again within one request without keeping it twice.
QByteArray digestOf(const QString& password) {
  const QByteArray bytes = password.toUtf8();
  unsigned char digest[16];
  crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(bytes.constData()),
                     static_cast<unsigned long long>(bytes.size()), nullptr, 0);
  // The 16-byte digest is hex-encoded, so the key stays printable text.
  return QByteArray(reinterpret_cast<const char*>(digest), sizeof digest).toHex();
}

}  // namespace

Request::Request(const QHttpServerRequest& http, const Services& services, qint64 nowMs)
    : m_method(http.method()),
      m_url(http.url()),
      m_headers(http.headers()),
      m_remoteAddress(http.remoteAddress()),
      m_services(services),
      m_now(nowMs),
      m_rawBody(http.body()) {}

void Request::restart() {
  m_session.reset();
  m_mails.clear();
}

QByteArray Request::header(const QByteArray& name) const {
  for (const auto& [key, value] : m_headers)
    if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
  return {};
}

bool Request::passwordMatches(const QString& encodedHash, const QString& password) {
  // The key holds the encoded hash and the password's digest, so another password or another hash
  // means new work.
  return passwordResult("check " + encodedHash.toLatin1() + ' ' + digestOf(password),
                        [encodedHash, password](PasswordResult& result) {
                          result.matches = verifyPassword(encodedHash, password);
                        })
      .matches;
}

QString Request::hashedPassword(const QString& password) {
  return passwordResult("hash " + digestOf(password),
                        [password](PasswordResult& result) { result.hash = hashPassword(password); })
      .hash;
}

const Request::PasswordResult& Request::passwordResult(const QByteArray& key,
                                                       std::function<void(PasswordResult&)> work) {
  for (const std::shared_ptr<PasswordResult>& result : m_passwordResults) {
    // Only a ready entry answers; if its work threw, every later call with that key throws as
    // well.
    if (result->key != key || !result->ready) continue;
    if (result->failed) throw std::runtime_error("o trabalho de senha falhou");
    return *result;
  }
  auto result = std::make_shared<PasswordResult>();
  result->key = key;
  m_passwordResults.push_back(result);
  // The closure holds its own shared_ptr to the result and the work, whose lambdas captured the
  // password by value, so it does not depend on this call's frame.
  throw PasswordWorkNeeded{[result, work = std::move(work)] {
    try {
      work(*result);
    } catch (...) {
      result->failed = true;
    }
    // ready is set whether the work succeeded or threw, so the next run finds an answer.
    result->ready = true;
  }};
}

Json parseRequestBody(const QByteArray& raw) {
  // With exceptions off, malformed JSON gives a discarded value instead of throwing; that, a
  // top-level array and a scalar all end in the 400 below.
  Json parsed = Json::parse(raw.cbegin(), raw.cend(), nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded() || !parsed.is_object())
    throw HttpError(status::kBadRequest, QStringLiteral("O corpo do pedido deve ser um objeto JSON válido."));
  return parsed;
}

const Json& Request::body() {
  // Parsed at most once; restart() keeps the parsed body.
  if (!m_body) m_body = parseRequestBody(m_rawBody);
  return *m_body;
}

QByteArray methodName(QHttpServerRequest::Method method) {
  const QMetaEnum methods = QMetaEnum::fromType<QHttpServerRequest::Method>();
  // valueToKey gives the enum key, e.g. "Post", and upper-casing turns it into "POST".
  return QByteArray(methods.valueToKey(static_cast<int>(method))).toUpper();
}

QByteArray methodName(const QHttpServerRequest& http) {
  return methodName(http.method());
}

QByteArray Request::methodAndPath() const {
  return methodName(m_method) + ' ' + m_url.path(QUrl::FullyEncoded).toLatin1();
}

const Session& Request::session() {
  if (!m_session) {
    const QByteArray authorization = header("Authorization");
    const QByteArray prefix = "Bearer ";
    std::optional<Session> found;
    // Only the exact, case-sensitive prefix "Bearer " is read; any other header and an unknown
    // token end in the same 401.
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
  // Any 36 characters from lower-case hex and "-" pass, not only the UUID layout; upper case gives
  // an empty text.
  static const QRegularExpression pattern(QStringLiteral("^[a-f0-9-]{36}$"));
  const QString value = QString::fromLatin1(header("X-KD-Installation"));
  return pattern.match(value).hasMatch() ? value : QString();
}

}  // namespace kd::server
