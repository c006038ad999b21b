#pragma once

#include <optional>
#include <string_view>

#include "core/json.h"
#include "core/secret_bytes.h"

namespace kd {

// The saved access of the one account this device is bound to, a JSON object:
//   {"version": 1, "uid": text, "email": text, "token": text or null, "ring": object or null,
//    "root": text or null, "recovery": text or null,
//    "previous_vaults"?: {key_id: {"ring": object, "root": text, "recovery": text or null}}}
// "root" is the Base64 of the vault root key; whoever decodes it checks its length.
using SessionRecord = Json;

enum class SessionRecordShape { Valid, OtherVersion, Damaged };

// Checks the keys and their types; other keys are left alone.
SessionRecordShape sessionRecordShape(const Json& record);

// Refuses a record that a later read would refuse, before it is stored (a TypeFailure).
void requireSessionRecord(const Json& record);

// Parses and checks a stored record. A text that is not JSON or a record of the wrong shape raises
// the FormatFailure "Proteção local inválida.", another version "Proteção local incompatível.".
SessionRecord readSessionRecord(std::string_view text);

// The record's JSON text, in a buffer that is zeroed when it goes away: it holds the token and the
// root key.
SecretBytes sessionRecordText(const SessionRecord& record);

// Zeroes the texts of the record's secrets in place: "token", "root" and "recovery", those of
// "previous_vaults" included. The record keeps its shape.
void wipeSecretFields(Json& record) noexcept;

// Wipes a record's secrets when the scope ends, on every path.
class SecretFieldsWipe {
 public:
  explicit SecretFieldsWipe(Json& record) : m_record(&record) {}
  explicit SecretFieldsWipe(std::optional<Json>& record) : m_optional(&record) {}
  ~SecretFieldsWipe();
  SecretFieldsWipe(const SecretFieldsWipe&) = delete;
  SecretFieldsWipe& operator=(const SecretFieldsWipe&) = delete;

 private:
  Json* m_record = nullptr;
  std::optional<Json>* m_optional = nullptr;
};

// The FormatFailures of a damaged or foreign local record.
[[noreturn]] void raiseInvalidLocalRecord();
[[noreturn]] void raiseIncompatibleLocalRecord();

}  // namespace kd
