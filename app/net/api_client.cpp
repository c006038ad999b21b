#include "net/api_client.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslCertificate>
#include <QTimer>
#include <QtDebug>

#include "core/failures.h"
#include "net/api_reply.h"
#include "net/installation_id.h"

namespace kd {
namespace {

QSslConfiguration tlsConfiguration(const QString& extraCaFile) {
  QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
  tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
  if (!extraCaFile.isEmpty()) {
    const QList<QSslCertificate> extra = QSslCertificate::fromPath(extraCaFile, QSsl::Pem);
    if (extra.isEmpty()) qWarning("The extra CA certificate file holds no certificate; it is ignored.");
    tls.addCaCertificates(extra);
  }
  return tls;
}

// Errors of the connection itself (socket, TLS), as opposed to the error codes QtNetwork derives
// from an HTTP status that did arrive (400 becomes a "protocol" error, 407 a "proxy" one).
bool isConnectionError(QNetworkReply::NetworkError error) {
  const int code = error;
  return code > 0 && code < 100;
}

// Owns a reply for one request; the reply may already be gone when the network manager went
// first.
class ReplyHolder {
 public:
  explicit ReplyHolder(QNetworkReply* reply) : m_reply(reply) {}
  ~ReplyHolder() {
    if (m_reply) m_reply->deleteLater();
  }
  ReplyHolder(const ReplyHolder&) = delete;
  ReplyHolder& operator=(const ReplyHolder&) = delete;
  QNetworkReply* get() const { return m_reply.data(); }
  QNetworkReply* operator->() const { return m_reply.data(); }

 private:
  QPointer<QNetworkReply> m_reply;
};

}  // namespace

ApiClient::ApiClient(ApiClientSettings settings, InstallationId& installationId, TokenSource token)
    : m_settings(std::move(settings)),
      m_installationId(installationId),
      m_token(std::move(token)),
      m_tls(tlsConfiguration(m_settings.extraCaFile)),
      m_network(std::make_unique<QNetworkAccessManager>()) {
  m_network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

ApiClient::~ApiClient() = default;

QNetworkRequest ApiClient::buildRequest(const QUrl& url, const ApiCall& call) {
  QNetworkRequest request(url);
  request.setSslConfiguration(m_tls);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
  request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
  request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);

  request.setRawHeader("Content-Type", "application/json");
  request.setRawHeader("X-Client-Type", "native");
  request.setRawHeader("X-KD-Installation", m_installationId.value().toUtf8());
  const QString token = m_token ? m_token() : QString();
  if (!token.isEmpty()) request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
  // A header of the same name (in any letter case) is replaced, not repeated.
  for (const auto& [name, value] : call.extra) request.setRawHeader(name, value);
  return request;
}

QCoro::Task<Json> ApiClient::api(QString path, ApiCall call) {
  const QUrl url(m_settings.baseUrl + path);
  if (url.scheme() != QStringLiteral("https")) throw GeneralFailure(QStringLiteral("A API deve usar HTTPS."));

  const QNetworkRequest request = buildRequest(url, call);
  QByteArray body;
  if (call.body) {
    const std::string text = dumpJson(*call.body);
    body = QByteArray(text.data(), static_cast<qsizetype>(text.size()));
  }
  const ReplyHolder reply(call.body ? m_network->sendCustomRequest(request, call.method, body)
                                    : m_network->sendCustomRequest(request, call.method));

  // The limit covers sending and waiting for the reply head; the body may take longer.
  bool timedOut = false;
  QTimer headTimer;
  headTimer.setSingleShot(true);
  headTimer.setTimerType(Qt::PreciseTimer);
  QObject::connect(&headTimer, &QTimer::timeout, reply.get(), [&timedOut, replyObject = reply.get()] {
    timedOut = true;
    replyObject->abort();
  });
  QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, &headTimer, &QTimer::stop);
  headTimer.start(call.headLimit.value_or(m_settings.headLimit));

  co_await reply.get();
  if (!reply.get()) throw ConnectionFailure(QStringLiteral("A conexão foi encerrada."));

  if (timedOut) throw TimeoutFailure(QStringLiteral("O serviço não respondeu a tempo."));
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (!status.isValid() || isConnectionError(reply->error())) {
    throw ConnectionFailure(QStringLiteral("Falha de conexão (QNetworkReply %1).").arg(int(reply->error())));
  }
  Json document = parseReplyBody(reply->readAll(), reply->rawHeader("Content-Type"));
  co_return acceptReply(status.toInt(), path, std::move(document));
}

}  // namespace kd
