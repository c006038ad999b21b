#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>
#include <stdexcept>

namespace kd::server {

// A failed database call. Its text names the statement's problem, never a bound value.
class DatabaseError : public std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A prepared statement with positional ("?") parameters. Values are always bound, never
// spliced into the SQL text. Every failure throws DatabaseError.
class SqlQuery {
 public:
  SqlQuery(const QSqlDatabase& db, const QString& sql);

  SqlQuery& bind(const QVariant& value);
  SqlQuery& exec();
  bool next();

  QString text(int column) const { return m_query.value(column).toString(); }
  qint64 integer(int column) const { return m_query.value(column).toLongLong(); }
  bool isNull(int column) const { return m_query.value(column).isNull(); }
  int rowsAffected() const { return m_query.numRowsAffected(); }

 private:
  QSqlQuery m_query;
  QString m_sql;
};

// A bound NULL for a text column.
QVariant nullText();

}  // namespace kd::server
