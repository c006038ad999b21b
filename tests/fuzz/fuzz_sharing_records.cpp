// The sharing records a service hands over: the input is one JSON record, read as an identity,
// an ownership certificate, a collection record whose owner and chain are checked, and a
// collection record whose grant is opened. Failures with the system's own kinds are the expected
// ends; anything else (a crash, a leak, another exception) is a finding.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/failures.h"
#include "core/json.h"
#include "crypto/guarded_key.h"
#include "crypto/sharing_crypto.h"
#include "crypto/vault_crypto.h"

namespace {

const kd::VaultCrypto& crypto() {
  static const kd::VaultCrypto instance;  // initialises libsodium
  return instance;
}

// A fixed identity that opens grants, derived once from a fixed root key.
const kd::SharingIdentity& own() {
  static const kd::SharingIdentity identity = [] {
    const kd::GuardedKey root(32);
    return kd::SharingCrypto(crypto()).identity(root, "u1");
  }();
  return identity;
}

template <typename Step>
void attempt(Step step) {
  try {
    step();
  } catch (const kd::Failure&) {
    // A refusal with the system's own failure: what every malformed record must end in.
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kd::Json record;
  try {
    record = kd::parseJson(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const kd::Failure&) {
    return 0;
  }
  const kd::IdentityLookup lookup = [](const std::string& userId) -> std::optional<kd::Json> {
    if (userId == "u1") return own().publicIdentity;
    return std::nullopt;
  };
  attempt([&] { (void)kd::SharingCrypto::fingerprint(record); });
  attempt([&] { (void)kd::SharingCrypto::verifyOwnershipCertificate(record, "c9"); });
  attempt([&] { (void)kd::SharingCrypto::trustedOwner(record, own().publicIdentity, lookup); });
  attempt([&] {
    if (record.is_object() && record.contains("owner"))
      (void)kd::SharingCrypto::trustedMember(record, record["owner"], lookup);
  });
  attempt([&] { (void)kd::SharingCrypto::openGrant(own(), own().publicIdentity, record); });
  return 0;
}
