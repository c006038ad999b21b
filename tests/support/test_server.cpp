/*
 * Runs the service binary as a child process for one test, with its own temporary folder. launch()
 * builds the `serve` command line from the options, and awaitListening() reads the first stdout
 * line to learn the port. stop() terminates the process and records any unclean exit, which the
 * destructor turns into a fatal failure. One-shot tool commands (dev-cert, add-account,
 * replace-keyring, update-key, sign-update) go through run(). With a maintenance PostgreSQL URL,
 * databaseArguments() creates a uniquely named database on first use and the destructor drops it;
 * a server with sameStoreAs borrows the other server's folder and database URL instead.
 */
#include "test_server.h"

#include <utility>

#include <sys/prctl.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <csignal>

#include "server/store/database_engine.h"

namespace kd::test {
namespace {

// The build's own service, unless KD_TEST_SERVER_BINARY names another (benchmarks compare builds).
const QString kServerBinary = qEnvironmentVariableIsSet("KD_TEST_SERVER_BINARY")
                                  ? qEnvironmentVariable("KD_TEST_SERVER_BINARY")
                                  : QStringLiteral(KD_SERVER_BINARY);

// Runs one statement on the maintenance database; the error text on failure.
QString onMaintenanceDatabase(const QString& maintenanceDatabase, const QString& statement) {
  // The same name is used on every call; it is removed at the end so that the next call can add it
  // again.
  const QString connection = QStringLiteral("kd-test-maintenance");
  QString error;
  {
    server::addPostgresConnection(QUrl(maintenanceDatabase), connection);
    // Not opened here, so that an open failure can be reported from lastError() below.
    QSqlDatabase db = QSqlDatabase::database(connection, false);
    QSqlQuery query(db);
    if (!db.open())
      error = db.lastError().text();
    else if (!query.exec(statement))
      error = query.lastError().text();
  }
  // Runs after the block has destroyed db and query. QtSql warns that a connection is still in use
  // if copies of it remain when it is removed.
  QSqlDatabase::removeDatabase(connection);
  return error;
}

}  // namespace

TestServer::TestServer(TestServerOptions options) : m_options(options) {}

TestServer::~TestServer() {
  // Stopped first so that the service's own session is gone; WITH (FORCE) also ends any other
  // sessions still on the database.
  stop();
  if (m_ownsDatabase) {
    // The name is the URL path without its slash, as databaseArguments() built it:
    // "/kd_test_<hex>" gives "kd_test_<hex>".
    const QString name = QUrl(m_databaseUrl).path().mid(1);
    const QString error = onMaintenanceDatabase(m_options.maintenanceDatabase,
                                                QStringLiteral("DROP DATABASE %1 WITH (FORCE)").arg(name));
    if (!error.isEmpty())
      qWarning("não foi possível apagar o banco de teste %s: %s", qPrintable(name), qPrintable(error));
  }
  // A service that crashed, failed or had to be killed fails the test that started it, even
  // when every check passed.
  if (!m_uncleanExit.isEmpty()) qFatal("keldora-server did not exit cleanly: %s", qPrintable(m_uncleanExit));
}

QString TestServer::home() const {
  // A sharing server resolves through the other server, and through that one's sameStoreAs in
  // turn; the other must still exist.
  return m_options.sameStoreAs ? m_options.sameStoreAs->home() : m_root.path();
}

QString TestServer::dataDir() const {
  return QDir(home()).filePath(QStringLiteral("data"));
}

QString TestServer::caCertificatePath() const {
  return QDir(home()).filePath(QStringLiteral("certs/ca.pem"));
}

// Called before every command that touches the store. The database is created once, on the first
// call, and every later command gets the same URL. With no maintenance database and no sharing,
// nothing is added and the tools use the SQLite file in the data directory.
bool TestServer::databaseArguments(QStringList& arguments) {
  if (m_options.sameStoreAs) {
    // Copied on each call, so a sharing server picks up the URL even if the other server created
    // its database after this one was set up.
    m_databaseUrl = m_options.sameStoreAs->m_databaseUrl;
  } else if (m_databaseUrl.isEmpty() && !m_options.maintenanceDatabase.isEmpty()) {
    // A name of lower-case letters and digits only: it needs no quoting in SQL.
    const QString name = QStringLiteral("kd_test_") + QUuid::createUuid().toString(QUuid::Id128);
    const QString error =
        onMaintenanceDatabase(m_options.maintenanceDatabase, QStringLiteral("CREATE DATABASE %1").arg(name));
    // m_databaseUrl stays empty on failure, so the next call tries to create a database again.
    if (!error.isEmpty()) {
      m_error = QStringLiteral("não foi possível criar o banco de teste: ") + error;
      return false;
    }
    // Keeps the maintenance URL's user, host and query (such as a socket directory); only the path
    // becomes the new database name.
    QUrl url(m_options.maintenanceDatabase);
    url.setPath(QLatin1Char('/') + name);
    m_databaseUrl = url.toString();
    // Only a database this object created is dropped by its destructor; a sharing server never
    // sets this.
    m_ownsDatabase = true;
  }
  if (!m_databaseUrl.isEmpty()) arguments << QStringLiteral("--database") << m_databaseUrl;
  return true;
}

// Chooses the store the same way the service does: the PostgreSQL URL (the shared server's when
// sameStoreAs is set) or else the SQLite file under dataDir(). The caller opens and removes the
// connection.
void TestServer::addDatabaseConnection(const QString& connectionName) const {
  const QString url = m_options.sameStoreAs ? m_options.sameStoreAs->m_databaseUrl : m_databaseUrl;
  if (!url.isEmpty()) {
    server::addPostgresConnection(QUrl(url), connectionName);
    return;
  }
  QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
  db.setDatabaseName(QDir(dataDir()).filePath(QStringLiteral("keldora.sqlite3")));
}

QString TestServer::baseUrl() const {
  // m_port is 0 until awaitListening() has read the port from the service.
  return QStringLiteral("https://127.0.0.1:%1/api/v1").arg(m_port);
}

// Runs a tool synchronously. Each of these counts as a failure: taking more than 60 s, a crash, or
// a non-zero exit; errorString() then carries the tool's stderr. arguments.value(0) names the
// subcommand and is empty for an empty list.
bool TestServer::run(const QStringList& arguments, QByteArray* output) {
  QProcess process;
  process.start(kServerBinary, arguments);
  if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
      process.exitCode() != 0) {
    m_error = QStringLiteral("keldora-server %1 falhou: %2")
                  .arg(arguments.value(0), QString::fromUtf8(process.readAllStandardError()));
    return false;
  }
  if (output) *output = process.readAllStandardOutput();
  return true;
}

bool TestServer::start() {
  // A service that is still running is left alone and counts as started.
  if (isRunning()) return true;
  return launch() && awaitListening();
}

bool TestServer::launch() {
  // QTemporaryDir is invalid when the folder could not be created.
  if (!m_root.isValid()) {
    m_error = QStringLiteral("pasta temporária indisponível");
    return false;
  }
  const QString certs = QDir(home()).filePath(QStringLiteral("certs"));
  // The certificates are made once per home. Later starts and sharing servers reuse them, so a
  // client that trusts the CA keeps trusting it after a restart.
  if (!QFile::exists(caCertificatePath()) &&
      !run({QStringLiteral("dev-cert"), QStringLiteral("--out"), certs}, nullptr))
    return false;
  QDir().mkpath(dataDir());
  // Append keeps the log of earlier runs across stop() and start(). A sharing server logs into its
  // own m_root, not into the shared home.
  m_process.setStandardErrorFile(m_root.filePath(QStringLiteral("server.log")), QIODevice::Append);
  // A test that crashes takes its service with it.
  m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
  QStringList arguments = {QStringLiteral("serve"),
                           QStringLiteral("--data"),
                           dataDir(),
                           QStringLiteral("--listen"),
                           QStringLiteral("127.0.0.1:%1").arg(m_port),
                           QStringLiteral("--tls-cert"),
                           certs + QStringLiteral("/server.pem"),
                           QStringLiteral("--tls-key"),
                           certs + QStringLiteral("/server-key.pem"),
                           QStringLiteral("--test-clock-file"),
                           QDir(home()).filePath(QStringLiteral("clock-offset"))};
  // Nothing is started when the database cannot be made.
  if (!databaseArguments(arguments)) return false;
  if (m_options.changesPageSize)
    arguments << QStringLiteral("--page-size") << QString::number(*m_options.changesPageSize);
  // Each fault gets its own --fault flag.
  for (const QString& fault : m_options.faults) arguments << QStringLiteral("--fault") << fault;
  if (!m_options.updatesDir.isEmpty()) arguments << QStringLiteral("--updates") << m_options.updatesDir;
  arguments << QStringLiteral("--sign-ins-per-minute") << QString::number(m_options.signInsPerMinute)
            << QStringLiteral("--max-connections-per-address")
            << QString::number(m_options.maxConnectionsPerAddress);
  arguments << m_options.serveOptions;
  // Returns without waiting. A process that fails to start or exits early shows up in
  // awaitListening() as not running.
  m_process.start(kServerBinary, arguments);
  return true;
}

bool TestServer::awaitListening() {
  // Waits until a whole line is on stdout, the process ends, or 20 s pass; the 100 ms slices let
  // the loop notice an exit.
  const QDeadlineTimer deadline(20000);
  while (!m_process.canReadLine() && isRunning() && !deadline.hasExpired()) m_process.waitForReadyRead(100);
  static const QRegularExpression listening(QStringLiteral("^listening on https://127\\.0\\.0\\.1:(\\d+)$"));
  const auto match = listening.match(QString::fromUtf8(m_process.readLine()).trimmed());
  if (!match.hasMatch()) {
    // The last 2000 characters of the stderr log say why. stop() runs with m_listening still
    // false, so this failure is not also recorded as an unclean exit.
    m_error = QStringLiteral("o serviço não começou a escutar: ") + log().right(2000);
    stop();
    return false;
  }
  m_port = static_cast<quint16>(match.captured(1).toUInt());
  // From here on, stop() judges how the process ends.
  m_listening = true;
  return true;
}

void TestServer::stop() {
  // A service that never listened was refused by start(), which the test checks; one that did
  // must exit cleanly, on its own or when asked to stop.
  const bool listened = std::exchange(m_listening, false);
  if (!isRunning()) {
    // The service ended on its own after listening; its exit is still checked.
    if (listened) noteExit();
    return;
  }
  // Sends SIGTERM, then allows 10 s before SIGKILL.
  m_process.terminate();
  if (!m_process.waitForFinished(10000)) {
    m_process.kill();
    m_process.waitForFinished(5000);
    // A kill is recorded only by this entry; noteExit() is not called, so it adds no second one.
    if (listened) m_uncleanExit += QStringLiteral("did not stop within 10 s of SIGTERM; ");
  } else if (listened) {
    noteExit();
  }
}

void TestServer::noteExit() {
  // For example, a crash adds "exit status crash, code N; ". Entries pile up across restarts and
  // stay until the destructor reports them.
  if (m_process.exitStatus() != QProcess::NormalExit || m_process.exitCode() != 0)
    m_uncleanExit += QStringLiteral("exit status %1, code %2; ")
                         .arg(m_process.exitStatus() == QProcess::NormalExit ? QStringLiteral("normal")
                                                                             : QStringLiteral("crash"))
                         .arg(m_process.exitCode());
}

// Uses the same data directory and database as the service and does not check that it runs. The
// tool's trimmed stdout is taken as the user id.
QString TestServer::addAccount(const QString& email, const QString& password, const QString& totpSecret,
                               const QString& backupEmail) {
  QStringList arguments = {QStringLiteral("add-account"),
                           QStringLiteral("--data"),
                           dataDir(),
                           QStringLiteral("--email"),
                           email,
                           QStringLiteral("--password"),
                           password};
  if (!totpSecret.isEmpty()) arguments << QStringLiteral("--totp-secret") << totpSecret;
  if (!backupEmail.isEmpty()) arguments << QStringLiteral("--backup-email") << backupEmail;
  if (!databaseArguments(arguments)) return {};
  QByteArray output;
  if (!run(arguments, &output)) return {};
  return QString::fromUtf8(output).trimmed();
}

bool TestServer::replaceKeyring(const QString& email, const Json& keyring) {
  // The keyring goes through a file in this server's own folder, overwritten on each call.
  const QString file = m_root.filePath(QStringLiteral("keyring.json"));
  QFile out(file);
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
      out.write(QByteArray::fromStdString(dumpJson(keyring))) < 0) {
    m_error = QStringLiteral("não foi possível gravar %1").arg(file);
    return false;
  }
  // Closed before the tool runs, so that the bytes are flushed to the file it reads.
  out.close();
  QStringList arguments = {QStringLiteral("replace-keyring"),
                           QStringLiteral("--data"),
                           dataDir(),
                           QStringLiteral("--email"),
                           email,
                           QStringLiteral("--keyring"),
                           file};
  return databaseArguments(arguments) && run(arguments, nullptr);
}

QString TestServer::makeUpdateKey(const QString& keyFile) {
  QByteArray output;
  if (!run({QStringLiteral("update-key"), QStringLiteral("--out"), keyFile}, &output)) return {};
  return QString::fromUtf8(output).trimmed();
}

bool TestServer::signUpdate(const QString& keyFile, const QString& packagePath, const QString& version,
                            const QString& notes) {
  // The feed's base URL embeds the port, so the service must have listened at least once; m_port
  // stays set after stop().
  if (m_options.updatesDir.isEmpty() || m_port == 0) {
    m_error = QStringLiteral("signUpdate precisa de updatesDir e de um serviço já iniciado");
    return false;
  }
  QStringList arguments = {QStringLiteral("sign-update"),
                           QStringLiteral("--key"),
                           keyFile,
                           QStringLiteral("--package"),
                           packagePath,
                           QStringLiteral("--version"),
                           version,
                           QStringLiteral("--updates"),
                           m_options.updatesDir,
                           QStringLiteral("--base-url"),
                           QStringLiteral("https://127.0.0.1:%1").arg(m_port)};
  if (!notes.isEmpty()) arguments << QStringLiteral("--notes") << notes;
  return run(arguments, nullptr);
}

QUrl TestServer::appcastUrl() const {
  return QUrl(QStringLiteral("https://127.0.0.1:%1/updates/appcast.xml").arg(m_port));
}

std::vector<Json> TestServer::outbox() const {
  std::vector<Json> messages;
  QFile file(QDir(dataDir()).filePath(QStringLiteral("outbox.jsonl")));
  // No file yet, meaning nothing was sent, gives an empty list.
  if (!file.open(QIODevice::ReadOnly)) return messages;
  while (!file.atEnd()) {
    const QByteArray line = file.readLine().trimmed();
    // Blank lines are skipped; every other line is one JSON value, kept in file order.
    if (!line.isEmpty()) messages.push_back(parseJson(line.toStdString()));
  }
  return messages;
}

QString TestServer::latestCode(const QString& to, const QString& purpose) const {
  const std::vector<Json> messages = outbox();
  // Scans from the end, so the newest matching message wins.
  for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
    if (it->value("to", "") == toUtf8(to) && it->value("purpose", "") == toUtf8(purpose))
      return toQString(it->value("code", ""));
  }
  return {};
}

void TestServer::advanceClock(qint64 seconds) {
  // The file holds the running total, not the step: two calls of 30 write 60. If the open fails,
  // the file keeps its old value while m_clockOffset has still moved.
  m_clockOffset += seconds;
  QFile file(QDir(home()).filePath(QStringLiteral("clock-offset")));
  if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(QByteArray::number(m_clockOffset));
}

QString TestServer::log() const {
  // Read from this server's own folder, where launch() sends stderr.
  QFile file(m_root.filePath(QStringLiteral("server.log")));
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

}  // namespace kd::test
