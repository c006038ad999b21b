/*
 * Dumps the rows of the sharing tables as text so a test can compare the stored state at two
 * moments. Each row becomes its table name and column values joined by '|', rows joined by
 * newlines; the tables come in a fixed order and rows sorted by their first two columns, so the
 * same stored data always gives the same text. A database that cannot be opened or a failed query
 * yields a message instead.
 */
#include "sharing_snapshot.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>

namespace kd::test {

QString sharingSnapshot(const TestServer& server) {
  static const QStringList tables = {QStringLiteral("sharing_identities"),
                                     QStringLiteral("collections"),
                                     QStringLiteral("collection_members"),
                                     QStringLiteral("collection_invitations"),
                                     QStringLiteral("shared_items"),
                                     QStringLiteral("collection_transfers"),
                                     QStringLiteral("items")};
  const QString connection = QStringLiteral("sharing-snapshot");
  QStringList rows;
  {
    server.addDatabaseConnection(connection);
    // Fetched without opening, so the open can be checked on the next line.
    QSqlDatabase db = QSqlDatabase::database(connection, false);
    if (!db.open()) return QStringLiteral("(no database)");
    for (const QString& table : tables) {
      QSqlQuery query(db);
      // Sorting by columns 1 and 2 needs every listed table to have at least two columns.
      if (!query.exec(QStringLiteral("SELECT * FROM %1 ORDER BY 1, 2").arg(table)))
        return query.lastError().text();
      while (query.next()) {
        QStringList values{table};
        for (int i = 0; i < query.record().count(); ++i) values.append(query.value(i).toString());
        rows.append(values.join(QLatin1Char('|')));
      }
    }
  }
  QSqlDatabase::removeDatabase(connection);
  return rows.join(QLatin1Char('\n'));
}

}  // namespace kd::test
