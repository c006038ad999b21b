/*
 * Turns the vault's items into an export document and seals it, and reads it back; it also writes
 * the plain browser CSV. sealExport derives a key from the password and a fresh salt and encrypts
 * the document's JSON in parts. Each part's associated data names the file's head plus the part's
 * index and the part count, and an empty "check" value tells a wrong password from an altered
 * file. openExport rebuilds the same head from the parsed file and reverses these steps.
 * browserCsv runs one writer twice, first counting bytes and then filling an exactly sized
 * SecretBytes.
 */
#include "transfer/export_file.h"

#include <sodium.h>
#include <QDateTime>
#include <algorithm>
#include <vector>

#include "core/failures.h"
#include "core/json_fields.h"
#include "core/secret_json_reader.h"
#include "crypto/password_key.h"
#include "crypto/vault_crypto.h"
#include "formats/base64.h"

namespace kd {
namespace {

const QString kNotExport =
    QStringLiteral("O arquivo não é uma exportação do Keldora que esta versão saiba ler.");
const QString kWrongPassword = QStringLiteral("Senha da exportação incorreta.");
const QString kAltered =
    QStringLiteral("O arquivo de exportação foi alterado ou está incompleto e não pode ser lido.");

// The associated data binds every part to the file's head (format, header, time, derivation and
// salt): a changed byte there is refused as well.
std::string partAAD(const std::string& head, std::size_t index, std::size_t count) {
  // For example, part 0 of 3 gets "kd:export:1:<head>:0:3". Reordered, dropped or added parts then
  // fail to decrypt.
  return "kd:export:1:" + head + ":" + std::to_string(index) + ":" + std::to_string(count);
}

std::string checkAAD(const std::string& head) {
  // The check seals empty text under the head alone, so it opens whenever the password and head
  // are right, whatever happened to the parts.
  return "kd:export:1:" + head + ":check";
}

// An item counts only when it is an object, not marked deleted, and holds a "data" object.
bool isLive(const Json& item) {
  return item.is_object() && !record::isTrue(item, "deleted") && item.contains("data") &&
         item["data"].is_object();
}

// Counts the bytes of the CSV text.
struct CountingSink {
  std::size_t size = 0;
  void put(std::string_view text) { size += text.size(); }
  void put(char) { ++size; }
};

// Writes the CSV text into a buffer measured beforehand.
struct BufferSink {
  SecretBytes& buffer;
  std::size_t at = 0;
  // There is no bounds check: the buffer must have been sized by a CountingSink pass over the same
  // items.
  void put(std::string_view text) {
    std::copy(text.begin(), text.end(), buffer.data() + at);
    at += text.size();
  }
  void put(char c) { buffer.data()[at++] = static_cast<unsigned char>(c); }
};

// A CSV field, quoted when it holds a separator, a quote or a line break.
template <typename Sink>
void putField(Sink& sink, std::string_view text) {
  // Only the comma is treated as a separator. For example, a,b becomes "a,b", and say "hi" becomes
  // "say ""hi""".
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
    sink.put(text);
    return;
  }
  sink.put('"');
  for (char c : text) {
    if (c == '"') sink.put('"');
    sink.put(c);
  }
  sink.put('"');
}

template <typename Sink>
void writeBrowserCsv(const Json& vaultItems, Sink& sink) {
  sink.put(std::string_view("name,url,username,password,note\r\n"));
  for (const Json& item : vaultItems) {
    if (!isLive(item)) continue;
    const Json& data = item["data"];
    // Only logins and notes go into the CSV; other kinds are left out.
    if (!record::hasText(data, "kind", "login") && !record::hasText(data, "kind", "note")) continue;
    const auto sites = data.find("uris");
    // The first entry of a non-empty "uris" array wins; otherwise the older "url" field is used.
    const std::string& url = sites != data.end() && sites->is_array() && !sites->empty()
                                 ? textOrEmpty(sites->front(), "uri")
                                 : textOrEmpty(data, "url");
    putField(sink, textOrEmpty(data, "title"));
    sink.put(',');
    putField(sink, url);
    sink.put(',');
    putField(sink, textOrEmpty(data, "username"));
    sink.put(',');
    putField(sink, textOrEmpty(data, "password"));
    sink.put(',');
    putField(sink, textOrEmpty(data, "notes"));
    sink.put(std::string_view("\r\n"));
  }
}

}  // namespace

Json exportDocument(const Json& vaultItems) {
  Json items = Json::array();
  for (const Json& item : vaultItems) {
    // Deleted items and the "trust" kind are left out; each kept item carries only its id and
    // data.
    if (!isLive(item) || record::hasText(item["data"], "kind", "trust")) continue;
    items.push_back(Json{{"id", textField(item, "id")}, {"data", item["data"]}});
  }
  return Json{{"items", std::move(items)}};
}

bool isVaultExport(const QByteArray& bytes) {
  try {
    // Any failure to parse means the file is not an export, so CSV text goes on to the CSV reader.
    const Json file = parseJson(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    return file.is_object() && record::hasText(file, "format", export_file::kFormat);
  } catch (const FormatFailure&) {
    return false;
  }
}

QCoro::Task<QByteArray> sealExport(const VaultCrypto* crypto, Json document, QString password) {
  std::vector<unsigned char> salt(password_kdf::kSaltBytes);
  // A new random salt for each export gives a different key even when the password is the same.
  randombytes_buf(salt.data(), salt.size());
  const std::string saltText = toBase64(salt);
  auto deriving = crypto->deriveAsync(std::move(password), salt);
  const GuardedKey key = co_await deriving;

  Json file{{"format", export_file::kFormat},
            {"version", export_file::kVersion},
            {"header",
             "Exportação cifrada de um cofre Keldora. Para ler, use \"Importar dados…\" com a senha "
             "escolhida na exportação."},
            {"created_at", toUtf8(QDateTime::currentDateTimeUtc().toString(Qt::ISODate))},
            {"kdf",
             {{"algorithm", password_kdf::kAlgorithm},
              {"ops", password_kdf::kOps},
              {"memory", password_kdf::kMemory},
              {"salt", saltText}}}};
  // The head is dumped before "check" and "parts" are added; openExport removes exactly those two
  // keys and must dump the same text.
  const std::string head = dumpJson(file);
  std::string plaintext = dumpJson(document);
  // Ceiling division with a minimum of one. A plaintext of 2.5 part sizes gives 3 parts, and an
  // empty one gives a single empty part.
  const std::size_t count =
      std::max<std::size_t>(1, (plaintext.size() + export_file::kPartBytes - 1) / export_file::kPartBytes);
  Json parts = Json::array();
  for (std::size_t index = 0; index < count; ++index) {
    const std::string_view part =
        std::string_view(plaintext).substr(index * export_file::kPartBytes, export_file::kPartBytes);
    parts.push_back(crypto->encrypt(part, key, partAAD(head, index, count)));
  }
  // The plaintext copy of the document is zeroed once every part is sealed.
  sodium_memzero(plaintext.data(), plaintext.size());
  file["check"] = crypto->encrypt(std::string_view(), key, checkAAD(head));
  file["parts"] = std::move(parts);
  co_return QByteArray::fromStdString(file.dump(1)) + '\n';
}

QCoro::Task<Json> openExport(const VaultCrypto* crypto, QByteArray file, QString password) {
  Json parsed;
  std::string saltText;
  std::string head;
  try {
    // Every shape failure below is reported as not-an-export, including the TypeFailure from a
    // field of the wrong type.
    parsed = parseJson(std::string_view(file.constData(), static_cast<std::size_t>(file.size())));
    if (!record::hasText(parsed, "format", export_file::kFormat) ||
        record::integerField(parsed, "version") != export_file::kVersion)
      throw FormatFailure(kNotExport);
    const Json& kdf = objectField(parsed, "kdf");
    if (!record::hasText(kdf, "algorithm", password_kdf::kAlgorithm) ||
        record::integerField(kdf, "ops") != static_cast<std::int64_t>(password_kdf::kOps) ||
        record::integerField(kdf, "memory") != static_cast<std::int64_t>(password_kdf::kMemory))
      throw FormatFailure(kNotExport);
    saltText = textField(kdf, "salt");
    // Called only for its check that "check" is an object.
    objectField(parsed, "check");
    if (arrayField(parsed, "parts").empty()) throw FormatFailure(kAltered);
    // The head is rebuilt from the parsed file, so a changed head byte changes the associated data
    // and decryption fails.
    Json headFields = parsed;
    headFields.erase("check");
    headFields.erase("parts");
    head = dumpJson(headFields);
  } catch (const FormatFailure&) {
    throw FormatFailure(kNotExport);
  } catch (const TypeFailure&) {
    throw FormatFailure(kNotExport);
  }
  std::vector<unsigned char> salt;
  try {
    salt = fromBase64(saltText);
  } catch (const FormatFailure&) {
    throw FormatFailure(kNotExport);
  }
  // A salt of the wrong length is refused before the costly derivation.
  if (salt.size() != password_kdf::kSaltBytes) throw FormatFailure(kNotExport);

  auto deriving = crypto->deriveAsync(std::move(password), salt);
  const GuardedKey key = co_await deriving;
  try {
    // A check that fails to open means a wrong password, or an altered head.
    crypto->decrypt(parsed["check"], key, checkAAD(head));
  } catch (const std::exception&) {
    throw FormatFailure(kWrongPassword);
  }
  const Json& parts = parsed["parts"];
  SecretBytes whole;
  try {
    std::vector<SecretBytes> opened;
    std::size_t total = 0;
    // Each part is opened with its own index and the count of parts in the file.
    for (std::size_t index = 0; index < parts.size(); ++index) {
      opened.push_back(crypto->decrypt(parts[index], key, partAAD(head, index, parts.size())));
      total += opened.back().size();
    }
    whole = SecretBytes(total);
    std::size_t at = 0;
    for (const SecretBytes& part : opened) {
      std::copy(part.data(), part.data() + part.size(), whole.data() + at);
      at += part.size();
    }
    Json document = parseSecretJson(whole.view());
    // Each item must have a text id and a data object; a missing one, like any decryption or parse
    // failure here, is reported as altered.
    arrayField(document, "items");
    for (const Json& item : document["items"]) {
      textField(item, "id");
      objectField(item, "data");
    }
    co_return document;
  } catch (const std::exception&) {
    throw FormatFailure(kAltered);
  }
}

SecretBytes browserCsv(const Json& vaultItems) {
  // Measured first and written straight into the zeroed buffer: no growing copy of a password.
  CountingSink counting;
  // This first pass only measures the text; the second pass writes the same items into a buffer of
  // exactly that size.
  writeBrowserCsv(vaultItems, counting);
  SecretBytes text(counting.size);
  BufferSink writing{text};
  writeBrowserCsv(vaultItems, writing);
  return text;
}

}  // namespace kd
