#pragma once

#include <QString>
#include <optional>

namespace kd::server {

class Database;
class Request;

// The stored revision of an item, or none when the account has no item with that id.
std::optional<qint64> itemRevision(Database& db, const QString& accountId, const QString& itemId);

// Writes the item and gives it the account's next change number, so that the change log
// (items ordered by change number) holds the latest change of every item.
void storeItem(Request& request, const QString& itemId, qint64 revision, const QString& keyId,
               const QString& envelope, bool deleted);

}  // namespace kd::server
