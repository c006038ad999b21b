#include "server/store/database_engine.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUrlQuery>

#include "server/store/database.h"
#include "server/store/sql_query.h"

namespace kd::server {
namespace {

[[noreturn]] void refuseToOpen(const QString& location, const QSqlDatabase& db) {
  throw DatabaseError((QStringLiteral("Não foi possível abrir o banco %1: %2")
                           .arg(location, db.lastError().databaseText().section(QLatin1Char('\n'), 0, 0)))
                          .toStdString());
}

// One file, one writer at a time across processes: a transaction takes the write lock when it
// starts (waiting up to 5 s for it), so what a request reads cannot change before it writes.
class SqliteEngine : public DatabaseEngine {
 public:
  explicit SqliteEngine(QString file) : m_file(std::move(file)) {}

  void open(const QString& connectionName) const override {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    db.setDatabaseName(m_file);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    if (!db.open()) refuseToOpen(m_file, db);
    for (const char* pragma :
         {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=NORMAL", "PRAGMA foreign_keys=ON"})
      QSqlQuery(db).exec(QString::fromLatin1(pragma));
  }

  QString beginStatement() const override { return QStringLiteral("BEGIN IMMEDIATE"); }

  // The migration's transaction takes the write lock when it starts, before it reads anything.
  void lockSchema(Database& /*db*/) const override {}
  void unlockSchema(Database& /*db*/) const override {}

  bool isConflict(const QSqlError& /*error*/) const override { return false; }

 private:
  QString m_file;
};

// Serializable transactions: PostgreSQL refuses whichever of two concurrent transactions would
// make their outcome differ from running them one after the other, and the request runs again.
class PostgresEngine : public DatabaseEngine {
 public:
  explicit PostgresEngine(QUrl url) : m_url(std::move(url)) {}

  void open(const QString& connectionName) const override {
    addPostgresConnection(m_url, connectionName);
    QSqlDatabase db = QSqlDatabase::database(connectionName, false);
    if (!db.open()) refuseToOpen(describePostgresUrl(m_url), db);
    // Notices ("table already exists, skipping") are not worth the operator's attention.
    QSqlQuery(db).exec(QStringLiteral("SET client_min_messages TO warning"));
  }

  QString beginStatement() const override { return QStringLiteral("BEGIN ISOLATION LEVEL SERIALIZABLE"); }

  // A session lock: a serializable transaction reads as of its first statement, so the lock is
  // taken before the migration's transaction begins.
  void lockSchema(Database& db) const override {
    db.query(QStringLiteral("SELECT pg_advisory_lock(?)")).bind(kSchemaLock).exec();
  }
  void unlockSchema(Database& db) const override {
    db.query(QStringLiteral("SELECT pg_advisory_unlock(?)")).bind(kSchemaLock).exec();
  }

  // Serialization failure, deadlock, and a unique key taken by a concurrent transaction (its
  // request, run again, sees the row).
  bool isConflict(const QSqlError& error) const override {
    const QString state = error.nativeErrorCode();
    return state == QLatin1String("40001") || state == QLatin1String("40P01") ||
           state == QLatin1String("23505");
  }

 private:
  // The advisory lock that migrations take; any number that no other user of the database takes.
  static constexpr qint64 kSchemaLock = 0x6b656c646f7261;
  QUrl m_url;
};

}  // namespace

bool isPostgresUrl(const QString& location) {
  return location.startsWith(QLatin1String("postgresql://")) ||
         location.startsWith(QLatin1String("postgres://"));
}

std::unique_ptr<DatabaseEngine> DatabaseEngine::forLocation(const QString& location) {
  if (isPostgresUrl(location)) return std::make_unique<PostgresEngine>(QUrl(location, QUrl::StrictMode));
  return std::make_unique<SqliteEngine>(location);
}

QString describePostgresUrl(const QUrl& url) {
  return url.toString(QUrl::RemovePassword);
}

void addPostgresConnection(const QUrl& url, const QString& connectionName) {
  const QUrlQuery query(url);
  const QString databaseName = url.path(QUrl::FullyDecoded).mid(1);
  const QList<QPair<QString, QString>> options = query.queryItems(QUrl::FullyDecoded);
  const bool onlyHost = std::all_of(options.cbegin(), options.cend(),
                                    [](const auto& option) { return option.first == QLatin1String("host"); });
  if (!url.isValid() || databaseName.isEmpty() || databaseName.contains(QLatin1Char('/')) || !onlyHost)
    throw DatabaseError(
        (QStringLiteral("Endereço do banco inválido: %1. Use postgresql://usuário:senha@máquina:porta/banco "
                        "ou postgresql:///banco?host=/pasta/do/socket.")
             .arg(describePostgresUrl(url)))
            .toStdString());
  QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName);
  db.setDatabaseName(databaseName);
  db.setHostName(query.hasQueryItem(QStringLiteral("host"))
                     ? query.queryItemValue(QStringLiteral("host"), QUrl::FullyDecoded)
                     : url.host(QUrl::FullyDecoded));
  if (url.port() > 0) db.setPort(url.port());
  db.setUserName(url.userName(QUrl::FullyDecoded));
  db.setPassword(url.password(QUrl::FullyDecoded));
}

}  // namespace kd::server
