/*
 * Builds the whole service from its options and serves it over TLS. The constructor creates the
 * data directory, opens the database, outbox and clock, loads the certificate and key, and
 * registers every route group on one router. Members are initialised in their declaration order,
 * so `m_services` and `m_router` receive the objects declared before them. `listen` may be called
 * after construction succeeds, and each successful call binds one more TLS listener to the same
 * HTTP server.
 */
#include "server/service/keldora_service.h"

#include <QDir>
#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <stdexcept>

#include "server/auth/password_hash.h"
#include "server/connections/guarded_tls_server.h"
#include "server/service/routes.h"

namespace kd::server {
namespace {

// Loads every certificate in the PEM file as the local chain, then tries the key as EC and,
// failing that, as RSA. Any failure throws a message meant for the operator. Client certificates
// are not verified, and only TLS 1.2 or later is offered.
QSslConfiguration tlsConfiguration(const QString& certificateFile, const QString& keyFile) {
  const QList<QSslCertificate> chain = QSslCertificate::fromPath(certificateFile, QSsl::Pem);
  if (chain.isEmpty()) throw std::runtime_error("Certificado TLS não encontrado ou inválido.");
  QFile file(keyFile);
  if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("Chave TLS não encontrada.");
  const QByteArray pem = file.readAll();
  QSslKey key(pem, QSsl::Ec);
  if (key.isNull()) key = QSslKey(pem, QSsl::Rsa);
  if (key.isNull()) throw std::runtime_error("Chave TLS inválida.");
  QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
  configuration.setLocalCertificateChain(chain);
  configuration.setPrivateKey(key);
  configuration.setProtocol(QSsl::TlsV1_2OrLater);
  configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
  return configuration;
}

}  // namespace

QString databaseFileIn(const QString& dataDir) {
  // For example, a data directory of "/srv/kd" gives "/srv/kd/keldora.sqlite3".
  return QDir(dataDir).filePath(QStringLiteral("keldora.sqlite3"));
}

QString databaseLocation(const QString& dataDir, const QString& database) {
  return database.isEmpty() ? databaseFileIn(dataDir) : database;
}

QString outboxFileIn(const QString& dataDir) {
  return QDir(dataDir).filePath(QStringLiteral("outbox.jsonl"));
}

void prepareDataDir(const QString& dataDir) {
  if (dataDir.isEmpty()) throw std::runtime_error("Informe a pasta de dados (--data).");
  if (!QDir().mkpath(dataDir)) throw std::runtime_error("Não foi possível criar a pasta de dados.");
  // Permissions are reset to owner-only read, write and execute on every call, even when the
  // directory already existed.
  QFile::setPermissions(dataDir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// The comma operator in `m_db`'s initialiser runs `prepareDataDir` before the database opens. A
// bad certificate or key throws only after the database and outbox exist.
KeldoraService::KeldoraService(const ServiceOptions& options)
    : m_db((prepareDataDir(options.dataDir), databaseLocation(options.dataDir, options.database))),
      m_outbox(outboxFileIn(options.dataDir)),
      m_clock(options.clockOffsetFile),
      m_services{m_db, m_outbox, m_clock, options.websiteUrl},
      m_tls(tlsConfiguration(options.certificateFile, options.keyFile)),
      m_connections(options.connections),
      m_router(m_http, m_services, options.requests, options.faults) {
  // Made once before the first sign-in of an unknown e-mail needs it.
  placeholderPasswordHash();
  addSignInRoutes(m_router);
  addSessionRoutes(m_router);
  addRecoveryRoutes(m_router);
  addRecoveryPage(m_router);
  addApprovalRoutes(m_router);
  addPairingRoutes(m_router);
  addVaultKeyRoutes(m_router);
  addItemRoutes(m_router);
  addSyncRoutes(m_router, options.changesPageSize);
  addDeletionRoutes(m_router);
  addSharingIdentityRoutes(m_router);
  addCollectionRoutes(m_router);
  addInvitationRoutes(m_router);
  addMemberRoutes(m_router);
  addSharedItemRoutes(m_router);
  addTransferRoutes(m_router);
  if (!options.updatesDir.isEmpty()) addUpdateRoutes(m_router, options.updatesDir);
  // Runs after every add call, so it checks the fault options against the complete set of
  // registered routes.
  m_router.requireFaultRoutesKnown();
}

quint16 KeldoraService::listen(const QHostAddress& address, quint16 port) {
  auto* server = new GuardedTlsServer(m_tls, m_connections, m_router, &m_http);
  // On failure the new server is deleted here and nothing is bound to `m_http`.
  if (!server->listen(address, port)) {
    delete server;
    return 0;
  }
  m_http.bind(server);
  return server->serverPort();
}

}  // namespace kd::server
