#pragma once

#include <QString>
#include <optional>

#include "core/json.h"

namespace kd::server {

class Database;

// A pending ownership transfer: to whom, at which collection revision, and the certificate as
// the owner sent it (JSON text).
struct Transfer {
  QString toUserId;
  qint64 revision = 0;
  QString certificate;
};

std::optional<Transfer> pendingTransfer(Database& db, const QString& collectionId);

// {"to_user_id", "revision", "certificate"} of the pending transfer, or null.
Json transferRecord(Database& db, const QString& collectionId);

// Ends the pending transfer, if any.
void endTransfer(Database& db, const QString& collectionId);

}  // namespace kd::server
