#pragma once

#include <QString>

namespace kd::bench {

// Makes `directory` the data directory of an app that has synced a new account's vault of `items`
// realistic items, protected by a new vault password: starts a reference service, signs in,
// creates the vault, gives it the password, stores the items and syncs, which writes the offline
// copy. Also writes, owner-only, "items.json" (the decrypted items: [{"id", "revision", "deleted",
// "data"}]) and "password.txt" (the vault password), for opening the same entries elsewhere.
// 0 on success; otherwise 1 with the reason on standard error.
int prepareDataDirectory(const QString& directory, int items);

}  // namespace kd::bench
