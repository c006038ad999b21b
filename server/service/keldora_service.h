#pragma once

#include <QHostAddress>
#include <QHttpServer>
#include <QSslConfiguration>
#include <QString>

#include "server/connections/connection_limits.h"
#include "server/http/api_router.h"
#include "server/http/reply_faults.h"
#include "server/http/request.h"
#include "server/store/database.h"
#include "server/support/outbox.h"
#include "server/support/policy.h"
#include "server/support/service_clock.h"

namespace kd::server {

struct ServiceOptions {
  QString dataDir;          // the outbox, and the SQLite file unless `database` is set
  QString database;         // a "postgresql://" URL; empty: the SQLite file in `dataDir`
  QString certificateFile;  // PEM: the server certificate, optionally followed by its chain
  QString keyFile;          // PEM: its private key (EC or RSA)
  QString clockOffsetFile;  // tests only; see ServiceClock
  QString websiteUrl = QStringLiteral("https://keldora.com.br");
  int changesPageSize = policy::kChangesPageSize;  // changes a page of "/sync/changes"; above 0
  ReplyFaults faults;                              // tests only: routes whose replies are lost
  QString updatesDir;                              // the update feed's files; none when empty
  ConnectionLimits connections;
  RequestLimits requests;
};

// The whole service: its database, its outbox, TLS and every endpoint.
// Construction throws std::runtime_error with a sentence for the operator.
class KeldoraService {
 public:
  explicit KeldoraService(const ServiceOptions& options);

  // Starts listening; returns the port, or 0 when the address cannot be bound.
  quint16 listen(const QHostAddress& address, quint16 port);

 private:
  Database m_db;
  Outbox m_outbox;
  ServiceClock m_clock;
  Services m_services;
  QSslConfiguration m_tls;
  ConnectionLimits m_connections;
  QHttpServer m_http;
  ApiRouter m_router;
};

// The service's database file and outbox file in a data directory.
QString databaseFileIn(const QString& dataDir);
// Where the database is: `database` (a PostgreSQL URL) when given, else the file in `dataDir`.
QString databaseLocation(const QString& dataDir, const QString& database);
QString outboxFileIn(const QString& dataDir);

// Creates the data directory (private to its owner) when missing.
void prepareDataDir(const QString& dataDir);

}  // namespace kd::server
