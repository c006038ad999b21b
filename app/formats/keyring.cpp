/*
 * Builds the keyring records this service writes and checks their fixed Argon2id parameters; the
 * password record embeds kdfParameters(), so the writer and the checker share the same constants.
 */
#include "formats/keyring.h"

#include "core/json_fields.h"
#include "formats/base64.h"
#include "formats/password_kdf.h"

namespace kd::keyring {

Json kdfParameters() {
  return Json{{"algorithm", password_kdf::kAlgorithm},
              {"ops", password_kdf::kOps},
              {"memory", password_kdf::kMemory}};
}

bool hasFixedKdfParameters(const Json& kdf) {
  // The size check rejects extra keys, so with the three field checks the object holds exactly
  // these. A field that is absent or not an integer yields no value, which compares unequal and
  // makes the result false.
  if (!kdf.is_object() || kdf.size() != 3) return false;
  return record::hasText(kdf, "algorithm", password_kdf::kAlgorithm) &&
         record::integerField(kdf, "ops") == static_cast<std::int64_t>(password_kdf::kOps) &&
         record::integerField(kdf, "memory") == static_cast<std::int64_t>(password_kdf::kMemory);
}

std::optional<std::int64_t> versionOf(const Json& keyring) {
  return record::integerField(keyring, "version");
}

Json recoveryOnly(std::string_view keyId, Json recovery) {
  return Json{{"version", kRecoveryOnlyVersion}, {"key_id", keyId}, {"recovery", std::move(recovery)}};
}

Json passwordProtected(std::string_view keyId, std::span<const unsigned char> salt, Json wrapped,
                       Json recovery) {
  return Json{{"version", kPasswordVersion},   {"key_id", keyId},
              {"kdf", kdfParameters()},        {"salt", toBase64(salt)},
              {"wrapped", std::move(wrapped)}, {"recovery", std::move(recovery)}};
}

}  // namespace kd::keyring
