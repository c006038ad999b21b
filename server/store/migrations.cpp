/*
 * Brings the database schema up to the newest version, using one ordered list of numbered
 * migrations whose SQL suits both engines. migrate takes the engine's schema lock, then opens a
 * transaction, creates the schema_version table if it is absent and reads the stored version. It
 * then runs every newer migration's statements in list order and records the newest version as the
 * table's only row. Destruction order matters: the transaction ends before the lock is released,
 * so another process waiting on the lock sees the committed schema. A stored version above this
 * build's newest is refused, and an up-to-date database is left untouched.
 */
#include "server/store/migrations.h"

#include <QStringList>
#include <vector>

#include "server/store/database.h"

namespace kd::server {
namespace {

// The same SQL for SQLite and PostgreSQL: VARCHAR/TEXT/BIGINT/INTEGER columns, booleans as 0/1,
// times as milliseconds since the Unix epoch, no binary columns and no auto-increment, so no type
// needs spelling per engine.
struct Migration {
  // Versions must rise along the list; migrate and latestSchemaVersion both depend on that order.
  int version;
  // Each statement runs unprepared through Database::execute, in the order given.
  QStringList statements;
};

const std::vector<Migration>& allMigrations() {
  // The list is built once on first use and shared by every later call.
  static const std::vector<Migration> list = {
      {1,
       {
           QStringLiteral("CREATE TABLE accounts ("
                          " id VARCHAR(36) PRIMARY KEY,"
                          " email VARCHAR(320) NOT NULL UNIQUE,"
                          " password_hash VARCHAR(255) NOT NULL,"
                          " totp_secret VARCHAR(128),"
                          " totp_last_step BIGINT NOT NULL DEFAULT 0,"
                          " keyring TEXT,"
                          " keyring_key_id VARCHAR(36),"
                          " credential_revision BIGINT NOT NULL DEFAULT 0,"
                          " change_counter BIGINT NOT NULL DEFAULT 0,"
                          " failed_sign_ins INTEGER NOT NULL DEFAULT 0,"
                          " sign_in_blocked_until BIGINT NOT NULL DEFAULT 0,"
                          " recovery_mail_at BIGINT NOT NULL DEFAULT 0,"
                          " created_at BIGINT NOT NULL)"),
           QStringLiteral("CREATE TABLE tokens ("
                          " token_hash VARCHAR(64) PRIMARY KEY,"
                          " account_id VARCHAR(36) NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,"
                          " kind VARCHAR(16) NOT NULL,"
                          " installation_id VARCHAR(36),"
                          " device_name VARCHAR(200) NOT NULL,"
                          " created_at BIGINT NOT NULL,"
                          " expires_at BIGINT NOT NULL,"
                          " revoked INTEGER NOT NULL DEFAULT 0)"),
           QStringLiteral("CREATE INDEX tokens_by_account ON tokens(account_id)"),
           QStringLiteral("CREATE TABLE email_challenges ("
                          " id VARCHAR(36) PRIMARY KEY,"
                          " account_id VARCHAR(36) NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,"
                          " purpose VARCHAR(32) NOT NULL,"
                          " code_hash VARCHAR(64) NOT NULL,"
                          " attempts INTEGER NOT NULL DEFAULT 0,"
                          " expires_at BIGINT NOT NULL)"),
           QStringLiteral("CREATE INDEX email_challenges_by_account ON email_challenges(account_id)"),
           QStringLiteral("CREATE TABLE recovery_links ("
                          " token_hash VARCHAR(64) PRIMARY KEY,"
                          " account_id VARCHAR(36) NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,"
                          " expires_at BIGINT NOT NULL)"),
           QStringLiteral("CREATE TABLE device_requests ("
                          " id VARCHAR(36) PRIMARY KEY,"
                          " kind VARCHAR(16) NOT NULL,"
                          " account_id VARCHAR(36) REFERENCES accounts(id) ON DELETE CASCADE,"
                          " receive_secret_hash VARCHAR(64),"
                          " public_key VARCHAR(64) NOT NULL,"
                          " device_name VARCHAR(200) NOT NULL,"
                          " key_id VARCHAR(36),"
                          " sealed_key TEXT,"
                          " created_at BIGINT NOT NULL,"
                          " expires_at BIGINT NOT NULL)"),
           QStringLiteral("CREATE INDEX device_requests_by_account ON device_requests(account_id, kind)"),
           QStringLiteral("CREATE TABLE items ("
                          " account_id VARCHAR(36) NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,"
                          " item_id VARCHAR(36) NOT NULL,"
                          " revision BIGINT NOT NULL,"
                          " key_id VARCHAR(36) NOT NULL,"
                          " envelope TEXT NOT NULL,"
                          " deleted INTEGER NOT NULL,"
                          " change_seq BIGINT NOT NULL,"
                          " updated_at BIGINT NOT NULL,"
                          " PRIMARY KEY (account_id, item_id))"),
           QStringLiteral("CREATE INDEX items_by_change ON items(account_id, change_seq)"),
           QStringLiteral("CREATE TABLE idempotent_writes ("
                          " account_id VARCHAR(36) NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,"
                          " scope VARCHAR(32) NOT NULL,"
                          " idempotency_key VARCHAR(100) NOT NULL,"
                          " request_hash VARCHAR(64) NOT NULL,"
                          " reply TEXT NOT NULL,"
                          " created_at BIGINT NOT NULL,"
                          " PRIMARY KEY (account_id, scope, idempotency_key))"),
       }},
      // A second address an account may receive sign-in codes at.
      {2, {QStringLiteral("ALTER TABLE accounts ADD COLUMN backup_email VARCHAR(320)")}},
      // Sharing: published identities, collections with their members' grants, invitations,
      // shared items and pending ownership transfers. An account's identity, memberships and owned
      // collections go with it; a collection's rows go with the collection.
      {3,
       {
           QStringLiteral("CREATE TABLE sharing_identities ("
                          " account_id VARCHAR(36) PRIMARY KEY REFERENCES accounts(id) ON DELETE CASCADE,"
                          " box_key VARCHAR(44) NOT NULL,"
                          " sign_key VARCHAR(44) NOT NULL,"
                          " proof VARCHAR(88) NOT NULL,"
                          " updated_at BIGINT NOT NULL)"),
           QStringLiteral("CREATE TABLE collections ("
                          " id VARCHAR(36) PRIMARY KEY,"
                          " kind VARCHAR(16) NOT NULL,"
                          " owner_id VARCHAR(36) NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,"
                          " key_version BIGINT NOT NULL,"
                          " revision BIGINT NOT NULL,"
                          " metadata TEXT NOT NULL,"
                          " ownership_chain TEXT NOT NULL,"
                          " created_at BIGINT NOT NULL)"),
           QStringLiteral("CREATE INDEX collections_by_owner ON collections(owner_id, kind)"),
           QStringLiteral("CREATE TABLE collection_members ("
                          " collection_id VARCHAR(36) NOT NULL REFERENCES collections(id) ON DELETE CASCADE,"
                          " account_id VARCHAR(36) NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,"
                          " permission VARCHAR(8) NOT NULL,"
                          " key_version BIGINT NOT NULL,"
                          " sealed_key TEXT NOT NULL,"
                          " signature VARCHAR(88) NOT NULL,"
                          " PRIMARY KEY (collection_id, account_id))"),
           QStringLiteral("CREATE INDEX collection_members_by_account ON collection_members(account_id)"),
           QStringLiteral("CREATE TABLE collection_invitations ("
                          " id VARCHAR(36) PRIMARY KEY,"
                          " collection_id VARCHAR(36) NOT NULL REFERENCES collections(id) ON DELETE CASCADE,"
                          " email VARCHAR(320) NOT NULL,"
                          " permission VARCHAR(8) NOT NULL,"
                          " state VARCHAR(16) NOT NULL,"
                          " accepted_by VARCHAR(36) REFERENCES accounts(id) ON DELETE CASCADE,"
                          " created_at BIGINT NOT NULL,"
                          " UNIQUE (collection_id, email))"),
           QStringLiteral("CREATE INDEX collection_invitations_by_email ON collection_invitations(email)"),
           QStringLiteral("CREATE TABLE shared_items ("
                          " collection_id VARCHAR(36) NOT NULL REFERENCES collections(id) ON DELETE CASCADE,"
                          " item_id VARCHAR(36) NOT NULL,"
                          " revision BIGINT NOT NULL,"
                          " key_version BIGINT NOT NULL,"
                          " envelope TEXT NOT NULL,"
                          " deleted INTEGER NOT NULL,"
                          " updated_at BIGINT NOT NULL,"
                          " PRIMARY KEY (collection_id, item_id))"),
           QStringLiteral(
               "CREATE TABLE collection_transfers ("
               " collection_id VARCHAR(36) PRIMARY KEY REFERENCES collections(id) ON DELETE CASCADE,"
               " to_user_id VARCHAR(36) NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,"
               " revision BIGINT NOT NULL,"
               " certificate TEXT NOT NULL,"
               " created_at BIGINT NOT NULL)"),
       }},
  };
  // The last entry holds the newest version, which latestSchemaVersion reads.
  return list;
}

// Holds the engine's schema lock while it lives.
class SchemaLock {
 public:
  // The lock is taken in the constructor, before the Transaction in migrate exists. PostgreSQL
  // needs this order because a serializable transaction reads as of its first statement.
  explicit SchemaLock(Database& db) : m_db(db) { m_db.engine().lockSchema(m_db); }
  ~SchemaLock() {
    // Destructors must not throw, so a failed unlock is only logged; it may run while another
    // exception unwinds.
    try {
      m_db.engine().unlockSchema(m_db);
    } catch (const DatabaseError& failure) {
      // The lock then goes when the connection closes.
      qWarning("não foi possível soltar o bloqueio da migração: %s", failure.what());
    }
  }
  SchemaLock(const SchemaLock&) = delete;
  SchemaLock& operator=(const SchemaLock&) = delete;

 private:
  Database& m_db;
};

}  // namespace

int latestSchemaVersion() {
  // This relies on the list being non-empty and in ascending order.
  return allMigrations().back().version;
}

void migrate(Database& db) {
  // One transaction under the engine's schema lock: of processes starting at once on a new
  // database, one migrates and the others then find the newest version.
  const SchemaLock lock(db);
  // Declared after the lock, the transaction is destroyed first, so it commits or rolls back while
  // the lock is still held.
  Transaction transaction(db);
  // Running inside the transaction means a fresh database's table creation commits together with
  // the migrations.
  db.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)"));
  const int current = db.schemaVersion();
  // A version above this build's newest stops startup rather than running against tables this
  // build does not know.
  if (current > latestSchemaVersion())
    throw DatabaseError("O banco foi criado por uma versão mais nova do serviço.");
  // Returning here lets the Transaction roll back. That loses nothing, because the table already
  // existed for the version to match.
  if (current == latestSchemaVersion()) return;
  // Example: a database at version 1 skips migration 1, then runs 2 and 3 in that order.
  for (const Migration& migration : allMigrations()) {
    if (migration.version <= current) continue;
    for (const QString& statement : migration.statements) db.execute(statement);
  }
  // Deleting then inserting keeps schema_version at exactly one row holding the newest version.
  db.execute(QStringLiteral("DELETE FROM schema_version"));
  db.query(QStringLiteral("INSERT INTO schema_version (version) VALUES (?)"))
      .bind(latestSchemaVersion())
      .exec();
  // Commit is the last step; any throw before it leaves the database at its old version.
  transaction.commit();
}

}  // namespace kd::server
