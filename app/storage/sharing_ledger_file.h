#pragma once

#include <QString>
#include <string>

#include "core/json.h"

namespace kd {

class GuardedKey;
class VaultCrypto;

// This device's sharing ledgers, "keldora-sharing-v1.json" in the data directory:
// {"version": 1, "accounts": {user id: envelope}}, each account's ledger document encrypted under
// its vault root key, bound to the user id. Only this device writes it; the service never sees it.
class SharingLedgerFile {
 public:
  SharingLedgerFile(const QString& directory, const VaultCrypto& crypto);

  QString path() const;
  // The account's ledger document; an empty object when there is none, or when it does not open
  // (another vault generation's, or damaged): the ledger then starts again from what is seen next.
  Json read(const GuardedKey& rootKey, const std::string& userId) const;
  // Replaces the account's ledger, keeping the other accounts'.
  void write(const GuardedKey& rootKey, const std::string& userId, const Json& ledger) const;

 private:
  Json document() const;

  QString m_directory;
  const VaultCrypto& m_crypto;
};

}  // namespace kd
