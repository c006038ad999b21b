// The service's SQLite file: WAL mode, a schema version from the migrations, and a file of a
// newer build refused rather than guessed at.
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include "server/store/database.h"
#include "server/store/migrations.h"

using namespace kd::server;

// Each test works in its own QTemporaryDir, so no database file carries over from one test to the
// next.
class ServerStoreTest : public QObject {
  Q_OBJECT

 private slots:
  void freshFileGetsTheNewestSchemaInWalMode() {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("keldora.sqlite3"));
    {
      // This Database lives only inside the braces, so it is closed before the same file is opened
      // again below.
      Database db(file);
      QCOMPARE(db.schemaVersion(), latestSchemaVersion());
      SqlQuery mode = db.query(QStringLiteral("PRAGMA journal_mode"));
      mode.exec();
      QVERIFY(mode.next());
      QCOMPARE(mode.text(0), QStringLiteral("wal"));
      // One row is stored here, so the count of 1 after reopening shows the second open kept the
      // data.
      db.query(
            QStringLiteral("INSERT INTO accounts (id, email, password_hash, created_at) VALUES (?, ?, ?, ?)"))
          .bind(QStringLiteral("a"))
          .bind(QStringLiteral("a@example.com"))
          .bind(QStringLiteral("h"))
          .bind(1)
          .exec();
    }
    Database reopened(file);  // migrating again keeps what is stored
    QCOMPARE(reopened.schemaVersion(), latestSchemaVersion());
    SqlQuery count = reopened.query(QStringLiteral("SELECT COUNT(*) FROM accounts"));
    count.exec();
    QVERIFY(count.next());
    QCOMPARE(count.integer(0), 1);
  }

  void transactionRollsBackUnlessCommitted() {
    QTemporaryDir dir;
    Database db(dir.filePath(QStringLiteral("keldora.sqlite3")));
    {
      // The scope ends without a commit, so the Transaction's destruction must undo the insert and
      // the later count is 0.
      Transaction transaction(db);
      db.query(QStringLiteral(
                   "INSERT INTO accounts (id, email, password_hash, created_at) VALUES ('b', 'b@x', 'h', 1)"))
          .exec();
    }
    SqlQuery count = db.query(QStringLiteral("SELECT COUNT(*) FROM accounts"));
    count.exec();
    QVERIFY(count.next());
    QCOMPARE(count.integer(0), 0);
  }

  void fileOfANewerBuildIsRefused() {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("keldora.sqlite3"));
    {
      // The version is raised one past the newest through a normal Database, and the braces close
      // it before the file is opened again.
      Database db(file);
      db.query(QStringLiteral("UPDATE schema_version SET version = ?"))
          .bind(latestSchemaVersion() + 1)
          .exec();
    }
    // The braces build a temporary inside the macro, and constructing it from the edited file must
    // throw DatabaseError.
    QVERIFY_THROWS_EXCEPTION(DatabaseError, Database{file});
  }
};

QTEST_GUILESS_MAIN(ServerStoreTest)
#include "tst_server_store.moc"
