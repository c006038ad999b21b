#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>
#include <stdexcept>

namespace kd::server {

class DatabaseEngine;

// A failed database call. Its text names the statement's problem, never a bound value.
class DatabaseError : public std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A concurrent transaction changed what this one read or wrote; running the request again from
// the start, in a new transaction, resolves it.
class TransactionConflict : public DatabaseError {
  using DatabaseError::DatabaseError;
};

// A prepared statement with positional ("?") parameters. Values are always bound, never
// spliced into the SQL text. Every failure throws DatabaseError (or TransactionConflict).
class SqlQuery {
 public:
  SqlQuery(const QSqlDatabase& db, const DatabaseEngine& engine, const QString& sql);

  // A statement without parameters that cannot be prepared (schema changes, transaction control).
  static void execute(const QSqlDatabase& db, const DatabaseEngine& engine, const QString& sql);

  SqlQuery& bind(const QVariant& value);
  SqlQuery& exec();
  bool next();

  QString text(int column) const { return m_query.value(column).toString(); }
  qint64 integer(int column) const { return m_query.value(column).toLongLong(); }
  bool isNull(int column) const { return m_query.value(column).isNull(); }
  int rowsAffected() const { return m_query.numRowsAffected(); }

 private:
  QSqlQuery m_query;
  const DatabaseEngine& m_engine;
  QString m_sql;
};

// A bound NULL for a text column.
QVariant nullText();

}  // namespace kd::server
