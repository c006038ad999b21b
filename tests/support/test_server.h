#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>
#include <optional>
#include <vector>

#include "core/json.h"

namespace kd::test {

class TestServer;

// How a test wants its service set up; what is left unset keeps the service's default.
struct TestServerOptions {
  // The number of changes a page of "/sync/changes" carries.
  std::optional<int> changesPageSize = std::nullopt;
  // Routes whose replies are lost after the request is applied, as `serve --fault` takes them:
  // "PUT /vault/password=drop" (or =500, =stall).
  std::vector<QString> faults = {};
  // The folder of the update feed (`serve --updates`): "/updates/<name>" serves its files. Unset,
  // every "/updates/…" address is 404.
  QString updatesDir = {};
  // Sign-in attempts allowed from one address in a minute: tests sign in far more often than a
  // person does, all from 127.0.0.1, so the service's own limit is set where a test needs it.
  int signInsPerMinute = 100000;
  // Connections open at once from one address: a test's devices all connect from 127.0.0.1 and
  // keep their idle connections, so the service's own cap is set where a test needs it.
  int maxConnectionsPerAddress = 1000;
  // Further `serve` options, e.g. {"--idle-timeout", "500"}.
  QStringList serveOptions = {};
  // A PostgreSQL URL of a maintenance database, where the server makes a fresh database of its own
  // (dropped with it); empty: an SQLite file in the data directory.
  QString maintenanceDatabase = qEnvironmentVariable("KD_TEST_DATABASE");
  // Another test server whose database, data directory, certificates and clock this one shares: a
  // second `serve` process on the same store. It must outlive this one.
  const TestServer* sameStoreAs = nullptr;
};

// A keldora-server of a test's own: a fresh data directory, a development CA and server
// certificate made for it, and the service on a free loopback port over TLS. stop() and start()
// again keep the port and the data, so a test can make the service unreachable and bring it back.
// Its database is an SQLite file in the data directory or, when the environment variable
// KD_TEST_DATABASE holds the PostgreSQL URL of a maintenance database (e.g.
// "postgresql://postgres@/postgres?host=/socket/dir"), a fresh database made there for this server
// and dropped with it.
class TestServer {
 public:
  explicit TestServer(TestServerOptions options = {});
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  // Starts the service (the first call picks a free port); false with errorString() on failure.
  bool start();
  // The same in two steps, so that several services can start at once: launch() starts the
  // process, awaitListening() waits until it listens.
  bool launch();
  bool awaitListening();
  // Asks the service to stop and waits for it. A service that does not exit cleanly (a crash, a
  // non-zero exit, a kill after 10 s) is remembered, and the destructor then fails the test.
  void stop();
  bool isRunning() const { return m_process.state() != QProcess::NotRunning; }
  QString errorString() const { return m_error; }

  // "https://127.0.0.1:<port>/api/v1".
  QString baseUrl() const;
  quint16 port() const { return m_port; }
  // The CA that signed the server certificate; trust it in the client under test.
  QString caCertificatePath() const;
  QString dataDir() const;
  // Adds (without opening) a QtSql connection to the service's database, for a test to read it.
  void addDatabaseConnection(const QString& connectionName) const;

  // Creates an account through the service's own tool; returns its user id (empty on failure,
  // with errorString()).
  QString addAccount(const QString& email, const QString& password, const QString& totpSecret = {},
                     const QString& backupEmail = {});

  // Replaces the account's vault by a new generation with this keyring, through the service's
  // own tool; false with errorString() when the tool refuses.
  bool replaceKeyring(const QString& email, const Json& keyring);

  // Update feed (set TestServerOptions::updatesDir first).
  // Makes an update signing key in `keyFile` through `update-key` (or keeps the valid key already
  // there) and returns its public key, Base64 of 32 bytes as a build's KD_UPDATE_PUBLIC_KEY takes
  // it; empty with errorString() when the tool refuses (e.g. the file exists and is not a key).
  QString makeUpdateKey(const QString& keyFile);
  // Publishes a package in the updates folder through `sign-update`: copies it there, signs it with
  // the key and writes the version's item into appcast.xml (replacing an item of the same
  // version), its address "https://127.0.0.1:<port>/updates/<file name>". Call it after start(),
  // which picks the port. The file name must use only letters, digits and "._+-"; the version is
  // "MAJOR.MINOR.PATCH+BUILD". False with errorString() when the tool refuses.
  bool signUpdate(const QString& keyFile, const QString& packagePath, const QString& version,
                  const QString& notes = {});
  // "https://127.0.0.1:<port>/updates/appcast.xml", where a client reads the feed.
  QUrl appcastUrl() const;

  // Every message the service "e-mailed" so far, oldest first ({"to", "purpose", "code" or
  // "link", "time"}), and the code of the newest one for an address and purpose (empty if none).
  std::vector<Json> outbox() const;
  QString latestCode(const QString& to, const QString& purpose) const;

  // Moves the service's clock forward by `seconds` (added up over calls), so that tokens,
  // codes and requests can expire without waiting.
  void advanceClock(qint64 seconds);
  qint64 clockOffset() const { return m_clockOffset; }

  // The service's request log (one line per request, never a body).
  QString log() const;

 private:
  bool run(const QStringList& arguments, QByteArray* output);
  // The folder of the data, certificates and clock: this server's own, or the one it shares.
  QString home() const;
  // "--database URL" when the database is PostgreSQL (made on first use); false with errorString()
  // when it cannot be made.
  bool databaseArguments(QStringList& arguments);
  // Adds to m_uncleanExit when the finished process did not exit with status 0.
  void noteExit();

  TestServerOptions m_options;
  QTemporaryDir m_root;
  QString m_databaseUrl;  // PostgreSQL only
  bool m_ownsDatabase = false;
  QProcess m_process;
  bool m_listening = false;
  // Why the service did not exit cleanly, one entry per stop; empty when it always did.
  QString m_uncleanExit;
  quint16 m_port = 0;
  qint64 m_clockOffset = 0;
  QString m_error;
};

}  // namespace kd::test
