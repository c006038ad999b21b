#pragma once

namespace kd::server {

class Database;

// The newest schema version this build knows.
int latestSchemaVersion();

// Applies every migration newer than the database's version, all in one transaction that one
// process at a time runs. A database written by a newer build is refused rather than guessed at.
void migrate(Database& db);

}  // namespace kd::server
