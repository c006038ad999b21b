#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include "core/json.h"
#include "core/secret_bytes.h"

namespace kd {

class VaultCrypto;

// The encrypted export of a personal vault, one JSON file:
//   {"format": "keldora.export", "version": 1, "header": <a sentence saying what the file is>,
//    "created_at", "kdf": {"algorithm": "argon2id13", "ops", "memory", "salt"},
//    "check": <envelope of "">, "parts": [<envelope>…]}
// The key comes from the export password with the vault's Argon2id parameters; the document
// {"items": [{"id", "data"}]} is cut into parts of at most kExportPartBytes, each sealed with
// XChaCha20-Poly1305 under associated data that names the file's salt, the part's index and the
// number of parts and the file's whole head, so neither a part nor the head can be changed, dropped,
// reordered or taken from another file. The check envelope tells a wrong password (or a changed
// head) from altered parts.
namespace export_file {
inline constexpr std::string_view kFormat = "keldora.export";
inline constexpr int kVersion = 1;
inline constexpr std::size_t kPartBytes = std::size_t{512} * 1024;
}  // namespace export_file

// The document of an export: the vault's personal entries and folders that are not in the trash
// (trust records left out), {"items": [{"id", "data"}]}.
Json exportDocument(const Json& vaultItems);

// True when the bytes are an export file (its format key), whatever else they hold.
bool isVaultExport(const QByteArray& bytes);

// The file's bytes for `document` under `password`.
[[nodiscard]] QCoro::Task<QByteArray> sealExport(const VaultCrypto* crypto, Json document, QString password);

// The document of an export file. A FormatFailure with a sentence for the person when the file
// is not an export of a version we read, the password is wrong, or the file was altered.
[[nodiscard]] QCoro::Task<Json> openExport(const VaultCrypto* crypto, QByteArray file, QString password);

// The plain CSV of the browser layout (name,url,username,password,note) of the vault's logins
// and notes not in the trash, in a buffer that is zeroed when it goes away.
SecretBytes browserCsv(const Json& vaultItems);

}  // namespace kd
