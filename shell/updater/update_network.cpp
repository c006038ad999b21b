#include "updater/update_network.h"

#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QScopedPointer>
#include <QTimer>

#include "core/failures.h"
#include "net/tls_configuration.h"

namespace kd {
namespace {

constexpr int kMostRedirects = 5;

// Watches one transfer: hands the body of a 200 reply to the receiver as it arrives and stops the
// transfer when the receiver says so, the reply is not 200 or a time limit passes.
class TransferWatch {
 public:
  enum class Stop { None, Stall, Total, Status, Receiver };

  TransferWatch(QNetworkReply* reply, const TransferLimits& limits, const UpdateNetwork::Receiver& receiver)
      : m_reply(reply), m_receive(receiver) {
    // The stall timer is the context of every connection: they end with this watch.
    m_stall.setSingleShot(true);
    m_stall.setInterval(limits.stall);
    QObject::connect(&m_stall, &QTimer::timeout, &m_stall, [this] { stop(Stop::Stall); });
    if (limits.total) {
      m_total.setSingleShot(true);
      QObject::connect(&m_total, &QTimer::timeout, &m_stall, [this] { stop(Stop::Total); });
      m_total.start(*limits.total);
    }
    QObject::connect(reply, &QNetworkReply::readyRead, &m_stall, [this] { passOn(); });
    m_stall.start();
  }
  TransferWatch(const TransferWatch&) = delete;
  TransferWatch& operator=(const TransferWatch&) = delete;

  Stop stopped() const { return m_stop; }

  // Whatever arrived after the last piece handed over; false when the receiver stopped.
  bool receiveRest() {
    if (m_stop != Stop::None || m_reply->bytesAvailable() == 0) return m_stop == Stop::None;
    passOn();
    return m_stop == Stop::None;
  }

 private:
  void passOn() {
    if (m_stop != Stop::None) return;
    if (m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200) {
      stop(Stop::Status);
      return;
    }
    m_stall.start();
    const QByteArray piece = m_reply->readAll();
    if (!m_receive(piece)) stop(Stop::Receiver);
  }

  // Aborting finishes the reply and resumes the waiting fetch at once, which ends this watch: the
  // abort runs from the event loop, outside the signal that found the reason to stop.
  void stop(Stop reason) {
    if (m_stop != Stop::None) return;
    m_stop = reason;
    QMetaObject::invokeMethod(m_reply, &QNetworkReply::abort, Qt::QueuedConnection);
  }

  QPointer<QNetworkReply> m_reply;
  const UpdateNetwork::Receiver& m_receive;
  QTimer m_stall;
  QTimer m_total;
  Stop m_stop = Stop::None;
};

// The failure of a finished transfer that did not deliver a 200 reply.
void raiseForReply(const QNetworkReply& reply) {
  switch (reply.error()) {
    case QNetworkReply::InsecureRedirectError:
      throw GeneralFailure(
          QStringLiteral("O servidor de atualizações redirecionou para um endereço sem HTTPS."));
    case QNetworkReply::TooManyRedirectsError:
      throw GeneralFailure(QStringLiteral("O servidor de atualizações redirecionou vezes demais."));
    case QNetworkReply::SslHandshakeFailedError:
      throw ConnectionFailure(
          QStringLiteral("A conexão segura com o servidor de atualizações não pôde ser verificada."));
    default:
      break;
  }
  const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (!status.isValid())
    throw ConnectionFailure(QStringLiteral("Não foi possível conectar ao servidor de atualizações."));
  if (status.toInt() != 200)
    throw GeneralFailure(
        QStringLiteral("O servidor de atualizações respondeu com o código %1.").arg(status.toInt()));
  if (reply.error() != QNetworkReply::NoError)
    throw ConnectionFailure(QStringLiteral("A transferência foi interrompida antes do fim."));
}

}  // namespace

UpdateNetwork::UpdateNetwork(const QString& extraCaFile)
    : m_tls(verifiedTlsConfiguration(extraCaFile)), m_network(std::make_unique<QNetworkAccessManager>()) {}

UpdateNetwork::~UpdateNetwork() = default;

void UpdateNetwork::abortAll() {
  // Each abort resumes its fetch at once, which may end other replies: each is looked at only
  // while it still exists.
  QList<QPointer<QNetworkReply>> running;
  for (QNetworkReply* reply : m_network->findChildren<QNetworkReply*>(Qt::FindDirectChildrenOnly))
    running.append(reply);
  for (const QPointer<QNetworkReply>& reply : running)
    if (reply && reply->isRunning()) reply->abort();
}

QCoro::Task<UpdateNetwork::Ending> UpdateNetwork::fetch(QUrl url, TransferLimits limits, Receiver receive) {
  if (url.scheme() != QStringLiteral("https"))
    throw GeneralFailure(QStringLiteral("O endereço das atualizações deve usar HTTPS."));

  QNetworkRequest request(url);
  request.setSslConfiguration(m_tls);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  request.setMaximumRedirectsAllowed(kMostRedirects);
  request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
  request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
  request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
  // The network manager outlives the fetch (abortAll ends every fetch before it goes).
  const QScopedPointer<QNetworkReply, QScopedPointerDeleteLater> reply(m_network->get(request));

  TransferWatch watch(reply.get(), limits, receive);
  QNetworkReply* const finishing = reply.get();
  co_await finishing;

  switch (watch.stopped()) {
    case TransferWatch::Stop::Stall:
      throw TimeoutFailure(QStringLiteral("O servidor de atualizações parou de responder."));
    case TransferWatch::Stop::Total:
      throw TimeoutFailure(QStringLiteral("O servidor de atualizações não respondeu a tempo."));
    case TransferWatch::Stop::Receiver:
      co_return Ending::StoppedByReceiver;
    case TransferWatch::Stop::Status:
    case TransferWatch::Stop::None:
      break;
  }
  raiseForReply(*reply);
  if (!watch.receiveRest()) co_return Ending::StoppedByReceiver;
  co_return Ending::Complete;
}

}  // namespace kd
