/*
 * SqlQuery wraps a forward-only QSqlQuery. The constructor prepares the SQL, bind() appends values
 * in the order of the "?" marks, exec() runs the statement and next() walks the rows. Every
 * failure, at prepare, exec or unprepared execute, goes through raise, which throws
 * TransactionConflict when the engine recognizes a conflict and DatabaseError otherwise.
 */
#include "server/store/sql_query.h"

#include <QSqlError>

#include "server/store/database_engine.h"

namespace kd::server {
namespace {

[[noreturn]] void raise(const QSqlQuery& query, const DatabaseEngine& engine, const QString& sql) {
  // The first line only: PostgreSQL's detail lines may quote a row's values.
  const QString message = QStringLiteral("SQL falhou (") + sql.left(60) + QStringLiteral("…): ") +
                          query.lastError().text().section(QLatin1Char('\n'), 0, 0);
  // The error's native code decides: the engine's isConflict marks the failures a rerun of the
  // request can resolve.
  if (engine.isConflict(query.lastError())) throw TransactionConflict(message.toStdString());
  throw DatabaseError(message.toStdString());
}

}  // namespace

SqlQuery::SqlQuery(const QSqlDatabase& db, const DatabaseEngine& engine, const QString& sql)
    : m_query(db), m_engine(engine), m_sql(sql) {
  // Forward-only is set before prepare; rows are read once in order, so Qt need not cache them.
  m_query.setForwardOnly(true);
  if (!m_query.prepare(sql)) raise(m_query, m_engine, m_sql);
}

void SqlQuery::execute(const QSqlDatabase& db, const DatabaseEngine& engine, const QString& sql) {
  QSqlQuery query(db);
  if (!query.exec(sql)) raise(query, engine, sql);
}

SqlQuery& SqlQuery::bind(const QVariant& value) {
  // Values are positional: the n-th bind fills the n-th "?".
  m_query.addBindValue(value);
  return *this;
}

SqlQuery& SqlQuery::exec() {
  if (!m_query.exec()) raise(m_query, m_engine, m_sql);
  return *this;
}

bool SqlQuery::next() {
  return m_query.next();
}

QVariant nullText() {
  // A null QVariant typed as QString, so drivers bind a NULL of text type rather than an untyped
  // null.
  return QVariant(QMetaType::fromType<QString>());
}

}  // namespace kd::server
