/*
 * Database owns one engine and one named Qt SQL connection for its whole life. The constructor
 * opens the connection through the engine and then brings the schema up to date, so a constructed
 * Database is always migrated. Transaction starts the engine's transaction on construction and
 * rolls back on destruction unless commit() ran first.
 */
#include "server/store/database.h"

#include <QUuid>

#include "server/store/migrations.h"

namespace kd::server {

Database::Database(const QString& location)
    : m_engine(DatabaseEngine::forLocation(location)),
      m_connectionName(QStringLiteral("kd-server-") + QUuid::createUuid().toString(QUuid::WithoutBraces)) {
  m_engine->open(m_connectionName);
  migrate(*this);
}

Database::~Database() {
  {
    QSqlDatabase db = QSqlDatabase::database(m_connectionName, false);
    db.close();
  }
  QSqlDatabase::removeDatabase(m_connectionName);
}

QSqlDatabase Database::connection() const {
  return QSqlDatabase::database(m_connectionName, false);
}

int Database::schemaVersion() const {
  SqlQuery q = query(QStringLiteral("SELECT MAX(version) FROM schema_version"));
  q.exec();
  // MAX over an empty table returns one NULL row, which reads as 0. A fresh schema_version table
  // therefore reports version 0.
  return q.next() ? static_cast<int>(q.integer(0)) : 0;
}

void Database::begin() {
  execute(m_engine->beginStatement());
}

void Database::commit() {
  try {
    execute(QStringLiteral("COMMIT"));
  } catch (const DatabaseError&) {
    // A failed COMMIT is rolled back before rethrowing, so the connection is not left inside a
    // broken transaction.
    rollback();
    throw;
  }
}

void Database::rollback() {
  // A raw QSqlQuery is used so that a failed ROLLBACK is ignored instead of thrown, which lets
  // ~Transaction call this.
  QSqlQuery(connection()).exec(QStringLiteral("ROLLBACK"));
}

Transaction::Transaction(Database& db) : m_db(db) {
  m_db.begin();
}

Transaction::~Transaction() {
  if (m_open) m_db.rollback();
}

void Transaction::commit() {
  // The flag is cleared first, so a commit that fails has already rolled back and the destructor
  // does not roll back again.
  m_open = false;
  m_db.commit();
}

}  // namespace kd::server
