#include "server/store/database.h"

#include <QSqlError>
#include <QUuid>

#include "server/store/migrations.h"

namespace kd::server {

Database::Database(const QString& file)
    : m_connectionName(QStringLiteral("kd-server-") + QUuid::createUuid().toString(QUuid::WithoutBraces)) {
  QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
  db.setDatabaseName(file);
  db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
  if (!db.open())
    throw DatabaseError(
        (QStringLiteral("Não foi possível abrir o banco: ") + db.lastError().text()).toStdString());
  query(QStringLiteral("PRAGMA journal_mode=WAL")).exec();
  query(QStringLiteral("PRAGMA synchronous=NORMAL")).exec();
  query(QStringLiteral("PRAGMA foreign_keys=ON")).exec();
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
  return q.next() ? static_cast<int>(q.integer(0)) : 0;
}

void Database::begin() {
  if (!connection().transaction()) throw DatabaseError("BEGIN falhou");
}

void Database::commit() {
  if (!connection().commit()) {
    const QString reason = connection().lastError().text();
    connection().rollback();
    throw DatabaseError((QStringLiteral("COMMIT falhou: ") + reason).toStdString());
  }
}

void Database::rollback() {
  connection().rollback();
}

Transaction::Transaction(Database& db) : m_db(db) {
  m_db.begin();
}

Transaction::~Transaction() {
  if (m_open) m_db.rollback();
}

void Transaction::commit() {
  m_open = false;
  m_db.commit();
}

}  // namespace kd::server
