#pragma once

#include <QSqlDatabase>
#include <QString>

#include "server/store/sql_query.h"

namespace kd::server {

// The service's SQLite file. Opening it switches on WAL and foreign keys and brings the schema
// up to the newest version (see migrations.h). One connection, used from the event-loop thread.
class Database {
 public:
  explicit Database(const QString& file);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  SqlQuery query(const QString& sql) const { return SqlQuery(connection(), sql); }
  QSqlDatabase connection() const;
  int schemaVersion() const;

  void begin();
  void commit();
  void rollback();

 private:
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
