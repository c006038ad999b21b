#pragma once

#include <QString>
#include <map>
#include <optional>

#include "core/json.h"

namespace kd::server {

class Database;
class Request;

// The stored revision of a collection's item, or none when the collection has no such item.
std::optional<qint64> sharedItemRevision(Database& db, const QString& collectionId, const QString& itemId);
// The stored revision of every item of a collection, by id.
std::map<QString, qint64> sharedItemRevisions(Database& db, const QString& collectionId);

// Adds or replaces a collection's item (the envelope as its checked JSON text).
void storeSharedItem(Request& request, const QString& collectionId, const QString& itemId, qint64 revision,
                     qint64 keyVersion, const QString& envelope, bool deleted);

// The items of a collection {"id", "revision", "key_version", "envelope", "deleted"}, by id.
Json sharedItemRecords(Database& db, const QString& collectionId);

}  // namespace kd::server
