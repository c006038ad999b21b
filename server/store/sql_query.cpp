#include "server/store/sql_query.h"

#include <QSqlError>

namespace kd::server {
namespace {

[[noreturn]] void raise(const QSqlQuery& query, const QString& sql) {
  throw DatabaseError(
      (QStringLiteral("SQL falhou (") + sql.left(60) + QStringLiteral("…): ") + query.lastError().text())
          .toStdString());
}

}  // namespace

SqlQuery::SqlQuery(const QSqlDatabase& db, const QString& sql) : m_query(db), m_sql(sql) {
  m_query.setForwardOnly(true);
  if (!m_query.prepare(sql)) raise(m_query, m_sql);
}

SqlQuery& SqlQuery::bind(const QVariant& value) {
  m_query.addBindValue(value);
  return *this;
}

SqlQuery& SqlQuery::exec() {
  if (!m_query.exec()) raise(m_query, m_sql);
  return *this;
}

bool SqlQuery::next() {
  return m_query.next();
}

QVariant nullText() {
  return QVariant(QMetaType::fromType<QString>());
}

}  // namespace kd::server
