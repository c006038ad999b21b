#pragma once

#include <QString>

#include "core/json.h"

namespace kd::server {

class Database;

// Replaces the account's vault by a new generation: `keyring` (checked like the one of
// "/vault/initialize", 400 otherwise; 409 when it has the current key id) becomes the account's
// keyring and the credential revision rises by one. The items of the replaced vault leave the
// change log, since a device of the new vault accepts only items of its own key; change numbers
// keep rising from where they were. Remembered replies of earlier writes go too: they describe
// the replaced vault.
void replaceVault(Database& db, const QString& accountId, const Json& keyring);

}  // namespace kd::server
