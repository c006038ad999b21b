#pragma once

#include <QSqlError>
#include <QString>
#include <QUrl>
#include <memory>

namespace kd::server {

class Database;

// What differs between the engines the service can keep its data in: opening a connection, how a
// request's transaction starts, how one process at a time migrates the schema, and which failures
// mean that a concurrent transaction got there first and the request should run again.
class DatabaseEngine {
 public:
  virtual ~DatabaseEngine() = default;

  // A "postgresql://" (or "postgres://") URL selects PostgreSQL; anything else is an SQLite file.
  static std::unique_ptr<DatabaseEngine> forLocation(const QString& location);

  // Adds and opens the connection `connectionName`; DatabaseError on failure, its text naming the
  // location without a password.
  virtual void open(const QString& connectionName) const = 0;
  // The statement that starts a request's transaction.
  virtual QString beginStatement() const = 0;
  // Before the migration's transaction starts (so that it reads what an earlier migrator stored):
  // waits until no other process migrates, and keeps others waiting until unlockSchema().
  virtual void lockSchema(Database& db) const = 0;
  virtual void unlockSchema(Database& db) const = 0;
  virtual bool isConflict(const QSqlError& error) const = 0;
};

bool isPostgresUrl(const QString& location);
// The URL as an operator may see it: without its password.
QString describePostgresUrl(const QUrl& url);
// Adds (without opening) a QPSQL connection to the database the URL names: user, password, host
// (or "?host=/socket/dir"), port and database name. DatabaseError when the URL names none.
void addPostgresConnection(const QUrl& url, const QString& connectionName);

}  // namespace kd::server
