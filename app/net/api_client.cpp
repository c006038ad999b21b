#include "net/api_client.h"

#include <sodium.h>

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

#include "core/failures.h"
#include "net/api_reply.h"
#include "net/tls_configuration.h"
#include "storage/installation_id.h"

namespace kd {
namespace {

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

// Ends a call that runs past its time limit or whose reply grows past the size cap, and tells
// which of the two ended it. Both hold until the reply has finished, body included.
class CallLimits {
 public:
  enum class Breach { None, Time, Size };

  CallLimits(QNetworkReply* reply, std::chrono::milliseconds timeLimit, qint64 sizeLimit)
      : m_reply(reply), m_sizeLimit(sizeLimit) {
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    // The timer is the context of every connection: they end with these limits.
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { stop(Breach::Time); });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &m_timer, [this] {
      const QVariant declared = m_reply->header(QNetworkRequest::ContentLengthHeader);
      if (declared.isValid() && declared.toLongLong() > m_sizeLimit) stop(Breach::Size);
    });
    QObject::connect(reply, &QNetworkReply::readyRead, &m_timer, [this] {
      if (m_reply->bytesAvailable() > m_sizeLimit) stop(Breach::Size);
    });
    m_timer.start(timeLimit);
  }
  CallLimits(const CallLimits&) = delete;
  CallLimits& operator=(const CallLimits&) = delete;

  Breach breach() const { return m_breach; }

 private:
  // Aborting finishes the reply and resumes the waiting call at once, which may end these limits
  // too: the abort runs from the event loop, outside the signal that found the breach.
  void stop(Breach breach) {
    if (m_breach != Breach::None) return;
    m_breach = breach;
    QMetaObject::invokeMethod(m_reply, &QNetworkReply::abort, Qt::QueuedConnection);
  }

  QPointer<QNetworkReply> m_reply;
  qint64 m_sizeLimit;
  QTimer m_timer;
  Breach m_breach = Breach::None;
};

}  // namespace

ApiClient::ApiClient(ApiClientSettings settings, InstallationId& installationId, TokenSource token)
    : m_settings(std::move(settings)),
      m_installationId(installationId),
      m_token(std::move(token)),
      m_tls(verifiedTlsConfiguration(m_settings.extraCaFile)),
      m_network(std::make_unique<QNetworkAccessManager>()) {
  m_network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

ApiClient::~ApiClient() = default;

void ApiClient::abortCalls() {
  // Each abort resumes its call at once, which may end other replies: each is looked at only
  // while it still exists.
  QList<QPointer<QNetworkReply>> running;
  for (QNetworkReply* reply : m_network->findChildren<QNetworkReply*>(Qt::FindDirectChildrenOnly))
    running.append(reply);
  for (const QPointer<QNetworkReply>& reply : running)
    if (reply && reply->isRunning()) reply->abort();
}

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
  const SecretBytes token = m_token ? m_token() : SecretBytes();
  if (!token.empty()) {
    QByteArray header = QByteArrayLiteral("Bearer ").append(QByteArrayView(token.view()));
    request.setRawHeader("Authorization", header);
    // The request keeps its own copy; this one is zeroed (detaching first).
    sodium_memzero(header.data(), static_cast<std::size_t>(header.size()));
  }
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

  CallLimits limits(reply.get(), call.timeLimit.value_or(m_settings.timeLimit), m_settings.replyLimit);
  QNetworkReply* const finishing = reply.get();
  co_await finishing;
  if (!reply.get()) throw ConnectionFailure(QStringLiteral("A conexão foi encerrada."));

  switch (limits.breach()) {
    case CallLimits::Breach::Time:
      throw TimeoutFailure(QStringLiteral("O serviço não respondeu a tempo."));
    case CallLimits::Breach::Size:
      throw FormatFailure(QStringLiteral("A resposta do serviço é grande demais."));
    case CallLimits::Breach::None:
      break;
  }
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (!status.isValid() || isConnectionError(reply->error())) {
    throw ConnectionFailure(QStringLiteral("Falha de conexão (QNetworkReply %1).").arg(int(reply->error())));
  }
  Json document = parseReplyBody(reply->readAll(), reply->rawHeader("Content-Type"));
  co_return acceptReply(status.toInt(), path, std::move(document));
}

}  // namespace kd
