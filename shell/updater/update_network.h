#pragma once

#include <QByteArrayView>
#include <QCoroTask>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace kd {

// How long a transfer may take: `stall` without a single byte arriving ends it, and so does the
// whole transfer running past `total` when one is given.
struct TransferLimits {
  std::chrono::milliseconds stall{30000};
  std::optional<std::chrono::milliseconds> total = std::nullopt;
};

// The update system's HTTPS downloads: TLS verified (the system's CAs and an optional extra CA
// file), a redirect followed only to another HTTPS address, no cookies and no cache. Lives on the
// thread that uses it and must outlive the transfers it has started.
class UpdateNetwork {
 public:
  // Takes each piece of the body as it arrives; false stops the transfer.
  using Receiver = std::function<bool(QByteArrayView)>;
  enum class Ending { Complete, StoppedByReceiver };

  explicit UpdateNetwork(const QString& extraCaFile);
  ~UpdateNetwork();
  UpdateNetwork(const UpdateNetwork&) = delete;
  UpdateNetwork& operator=(const UpdateNetwork&) = delete;

  // Fetches `url` with GET and hands the body of a 200 reply to `receive`. Raises a
  // ConnectionFailure, TimeoutFailure or GeneralFailure whose text is a sentence for the person
  // when the address is not HTTPS, a redirect leads away from HTTPS, the connection or its
  // verification fails, the limits are exceeded or the reply is not 200.
  [[nodiscard]] QCoro::Task<Ending> fetch(QUrl url, TransferLimits limits, Receiver receive);

  // Ends every transfer still running; each fails at once.
  void abortAll();

 private:
  QSslConfiguration m_tls;
  std::unique_ptr<QNetworkAccessManager> m_network;
};

}  // namespace kd
