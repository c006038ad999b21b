/*
 * Checks, parses, serialises and wipes the saved-access JSON record. readSessionRecord parses with
 * parseSecretJson, classifies the result with sessionRecordShape and zeroes the secret texts of a
 * refused record before raising. sessionRecordText zeroes its intermediate copy with
 * sodium_memzero, and SecretFieldsWipe runs wipeSecretFields when a scope ends, whether normally
 * or by an exception.
 */
#include "storage/session_record.h"

#include <sodium.h>

#include <QString>
#include <string>

#include "core/failures.h"
#include "core/json_fields.h"
#include "core/secret_json_reader.h"

namespace kd {
namespace {

// True when `key` is present and its value passes the member test `isType` (for example
// Json::is_string), or is null where `nullable` allows it. A missing key always fails.
bool has(const Json& record, const char* key, bool (Json::*isType)() const noexcept, bool nullable) {
  const auto found = record.find(key);
  return found != record.end() && (((*found).*isType)() || (nullable && found->is_null()));
}

bool validPreviousVault(const Json& entry) {
  return entry.is_object() && has(entry, "ring", &Json::is_object, false) &&
         has(entry, "root", &Json::is_string, false) && has(entry, "recovery", &Json::is_string, true);
}

}  // namespace

SessionRecordShape sessionRecordShape(const Json& record) {
  // The version is checked before the fields, so a record with version 2 is OtherVersion even when
  // its other fields are missing or of the wrong type.
  if (!record.is_object() || !record.contains("version")) return SessionRecordShape::Damaged;
  const auto version = record::integerOf(record.at("version"));
  if (!version) return SessionRecordShape::Damaged;
  if (*version != 1) return SessionRecordShape::OtherVersion;
  const bool valid =
      has(record, "uid", &Json::is_string, false) && has(record, "email", &Json::is_string, false) &&
      has(record, "token", &Json::is_string, true) && has(record, "ring", &Json::is_object, true) &&
      has(record, "root", &Json::is_string, true) && has(record, "recovery", &Json::is_string, true);
  if (!valid) return SessionRecordShape::Damaged;
  const auto previous = record.find("previous_vaults");
  if (previous != record.end()) {
    // previous_vaults is optional. When present, it must be an object, and every entry must have
    // an object ring, a text root and a text or null recovery.
    if (!previous->is_object()) return SessionRecordShape::Damaged;
    for (const auto& entry : previous->items())
      if (!validPreviousVault(entry.value())) return SessionRecordShape::Damaged;
  }
  return SessionRecordShape::Valid;
}

void requireSessionRecord(const Json& record) {
  if (sessionRecordShape(record) != SessionRecordShape::Valid)
    throw TypeFailure(QStringLiteral("Registro de acesso salvo malformado."));
}

SessionRecord readSessionRecord(std::string_view text) {
  Json record;
  try {
    record = parseSecretJson(text);
  } catch (const FormatFailure&) {
    raiseInvalidLocalRecord();
  }
  const SessionRecordShape shape = sessionRecordShape(record);
  if (shape == SessionRecordShape::Valid) return record;
  // A refused record may still hold the token and keys.
  wipeSecretFields(record);
  if (shape == SessionRecordShape::OtherVersion) raiseIncompatibleLocalRecord();
  raiseInvalidLocalRecord();
}

SecretBytes sessionRecordText(const SessionRecord& record) {
  std::string text = dumpJson(record);
  SecretBytes secret = SecretBytes::fromText(text);
  // The temporary text from dumpJson is zeroed after it is copied into SecretBytes, so the token
  // and root key remain only in the zeroing buffer.
  sodium_memzero(text.data(), text.size());
  return secret;
}

void raiseInvalidLocalRecord() {
  throw FormatFailure(QStringLiteral("Proteção local inválida."));
}

void raiseIncompatibleLocalRecord() {
  throw FormatFailure(QStringLiteral("Proteção local incompatível."));
}

void wipeSecretFields(Json& record) noexcept {
  if (!record.is_object()) return;
  for (const char* key : {"token", "root", "recovery"}) {
    const auto found = record.find(key);
    if (found == record.end() || !found->is_string()) continue;
    // Zeroing keeps the string's length, so the record keeps its keys and shape. Values that are
    // not strings, such as a null token, are skipped.
    std::string& text = found->get_ref<std::string&>();
    sodium_memzero(text.data(), text.size());
  }
  const auto previous = record.find("previous_vaults");
  if (previous != record.end() && previous->is_object())
    for (Json& vault : *previous) wipeSecretFields(vault);
}

SecretFieldsWipe::~SecretFieldsWipe() {
  if (m_record) wipeSecretFields(*m_record);
  if (m_optional && *m_optional) wipeSecretFields(**m_optional);
}

}  // namespace kd
