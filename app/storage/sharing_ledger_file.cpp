/*
 * Stores the per-account sharing ledgers in one JSON file. document loads the whole file, read
 * decrypts one account's envelope with the root key, and write reloads the file, replaces that
 * account's envelope and writes the whole document back durably.
 */
#include "storage/sharing_ledger_file.h"

#include <QDir>
#include <QFile>

#include "core/json_fields.h"
#include "core/local_files.h"
#include "crypto/vault_crypto.h"
#include "formats/domain_strings.h"

namespace kd {
namespace {

// A ledger holds a few numbers per collection and item; anything much larger is not one.
constexpr qint64 kMaxFileBytes = qint64{8} * 1024 * 1024;

}  // namespace

SharingLedgerFile::SharingLedgerFile(const QString& directory, const VaultCrypto& crypto)
    : m_directory(QDir::cleanPath(directory)), m_crypto(crypto) {}

QString SharingLedgerFile::path() const {
  return m_directory + QStringLiteral("/keldora-sharing-v1.json");
}

Json SharingLedgerFile::document() const {
  if (!QFile::exists(path())) return Json::object();
  keepPrivate(path());
  const auto content = readFileUpTo(path(), kMaxFileBytes);
  // readFileUpTo yields nothing for a file over 8 MiB, and such a file is then treated like an
  // empty ledger file.
  if (!content) return Json::object();
  // A file that is not a ledger of this version starts an empty one; the next write replaces it.
  Json document = Json::parse(content->constData(), content->constData() + content->size(), nullptr,
                              /*allow_exceptions=*/false);
  return record::integerField(document, "version") == 1 ? document : Json::object();
}

Json SharingLedgerFile::read(const GuardedKey& rootKey, const std::string& userId) const {
  const Json stored = document();
  const Json& accounts = objectOrEmpty(stored, "accounts");
  const auto found = accounts.find(userId);
  if (found == accounts.end()) return Json::object();
  try {
    // The associated data is built from the user id, so the envelope is decrypted against that
    // account. Any failure to decrypt or parse gives an empty ledger instead of an error.
    const SecretBytes plaintext = m_crypto.decrypt(*found, rootKey, domain::sharingLedgerAAD(userId));
    Json ledger = parseJson(plaintext.view());
    return ledger.is_object() ? ledger : Json::object();
  } catch (const std::exception&) {
    return Json::object();
  }
}

void SharingLedgerFile::write(const GuardedKey& rootKey, const std::string& userId,
                              const Json& ledger) const {
  Json document = this->document();
  // document() returns either an empty object or a version-1 document, so an empty result is the
  // only case that needs the version set.
  if (document.empty()) document = {{"version", 1}};
  const auto accounts = document.find("accounts");
  if (accounts == document.end() || !accounts->is_object()) document["accounts"] = Json::object();
  document["accounts"][userId] =
      m_crypto.encrypt(dumpJson(ledger), rootKey, domain::sharingLedgerAAD(userId));
  ensureDirectory(m_directory);
  const std::string text = dumpJson(document);
  writeFileDurably(path(), QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
}

}  // namespace kd
