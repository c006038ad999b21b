#pragma once

#include "core/json.h"

namespace kd {

// The strict check of an offline cache document:
//   {"format": "keldora.cache.v1", "user_id", "keyring", "items", "synced_at"?}
// with the account's keyring and at most 10000 item records {"id", "revision", "key_id",
// "envelope", "deleted"}. Returns the document itself; any unexpected key, wrong type,
// malformed id, repeated item id or envelope of the wrong shape raises the FormatFailure
// "Arquivo de cofre local inválido.". Nothing is repaired or skipped.
const Json& validateCacheDocument(const Json& document);

}  // namespace kd
