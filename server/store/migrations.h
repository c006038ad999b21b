#pragma once

namespace kd::server {

class Database;

// The newest schema version this build knows.
int latestSchemaVersion();

// Applies every migration newer than the file's version, each in its own transaction. A file
// written by a newer build is refused rather than guessed at.
void migrate(Database& db);

}  // namespace kd::server
