#pragma once

// Filling a vault for a benchmark: each item goes straight to the service as an encrypted record
// of the open vault, far faster than saving it through the editor's flow with a sync after each.

#include "await_task.h"
#include "core/json.h"
#include "crypto/vault_crypto.h"
#include "session/vault_screen_state.h"

namespace kd::bench {

// Stores every item of `items` ({"id", "deleted", "data"}) as a new record of the vault open in
// `state`. The session's list follows at its next sync.
inline void storeItems(VaultScreenState& state, const Json& items) {
  const std::string userId = toUtf8(*state.userId());
  const std::string keyId = (*state.keyring())["key_id"].get<std::string>();
  for (const Json& item : items) {
    const std::string& id = item["id"].get_ref<const std::string&>();
    Json body{{"id", id},
              {"key_id", keyId},
              {"envelope", state.crypto().encrypt(dumpJson(item["data"]), *state.rootKey(),
                                                  state.crypto().itemAAD(userId, id, keyId, 1))},
              {"deleted", item["deleted"]}};
    ApiCall call = postCall(std::move(body));
    test::awaitTask(state.context().api("/vault/items", std::move(call)));
  }
}

}  // namespace kd::bench
