#pragma once

#include <QSqlDatabase>
#include <QString>
#include <memory>

#include "server/store/database_engine.h"
#include "server/store/sql_query.h"

namespace kd::server {

// The service's database: an SQLite file (in WAL mode, with foreign keys) or a PostgreSQL database
// named by a "postgresql://" URL (see DatabaseEngine). Opening it brings the schema up to the
// newest version (see migrations.h). One connection, used from the event-loop thread.
class Database {
 public:
  explicit Database(const QString& location);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  SqlQuery query(const QString& sql) const { return SqlQuery(connection(), *m_engine, sql); }
  // A statement without parameters that cannot be prepared (schema changes).
  void execute(const QString& sql) const { SqlQuery::execute(connection(), *m_engine, sql); }
  QSqlDatabase connection() const;
  const DatabaseEngine& engine() const { return *m_engine; }
  int schemaVersion() const;

  void begin();
  void commit();
  void rollback();

 private:
  std::unique_ptr<DatabaseEngine> m_engine;
  QString m_connectionName;
};

// Rolls back unless committed, so a request that fails stores nothing.
class Transaction {
 public:
  explicit Transaction(Database& db);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  void commit();

 private:
  Database& m_db;
  bool m_open = true;
};

}  // namespace kd::server
