#pragma once

#include <QString>
#include <optional>

#include "core/json.h"

namespace kd::server {

class Database;

// The service stores keyrings and envelopes as the client sends them, after checking their
// shape: exactly the known keys, with the right types and sizes (nothing else is kept).

// An envelope {"version": 1, "algorithm": "xchacha20poly1305", "nonce", "ciphertext"}; 400
// naming `field` otherwise.
void checkEnvelope(const Json& value, const char* field);

// A keyring of version 1 (with a vault password) or 2 (recovery only) that the client can read:
// integers written as integers, the fixed derivation parameters, a salt and envelopes of the
// client's lengths, and a recovery envelope in both versions; 400 otherwise.
void checkKeyring(const Json& ring);

struct StoredKeys {
  std::optional<Json> keyring;
  QString keyId;  // empty when the account has no keyring
  qint64 credentialRevision = 0;
};

StoredKeys storedKeys(Database& db, const QString& accountId);

// Replaces the account's keyring and raises the credential revision by one; returns it.
qint64 storeKeyring(Database& db, const QString& accountId, const Json& keyring);

// Refuses (409) a key id other than the account's current one, or any when it has no keyring.
void requireCurrentKeyId(Database& db, const QString& accountId, const QString& keyId);

}  // namespace kd::server
