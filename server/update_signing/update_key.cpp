#include "server/update_signing/update_key.h"

#include <sodium.h>

#include <QFile>
#include <array>
#include <stdexcept>
#include <string>

#include "core/failures.h"
#include "core/secret_bytes.h"
#include "formats/base64.h"

namespace kd::server {
namespace {

// The Base64 text of a secret key: 64 bytes make 88 characters.
constexpr std::size_t kKeyTextBytes = std::size_t{4} * ((crypto_sign_SECRETKEYBYTES + 2) / 3);

std::runtime_error notAKey(const QString& file) {
  return std::runtime_error("O arquivo " + file.toStdString() +
                            " não é uma chave de atualização válida; ele não foi alterado.");
}

// Whether the 64 bytes are a secret key as libsodium makes them: its seed gives the same bytes
// again (the second half is the public key of the first).
bool isSecretKey(const SecretBytes& bytes) {
  if (bytes.size() != crypto_sign_SECRETKEYBYTES) return false;
  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> publicKey{};
  SecretBytes again(crypto_sign_SECRETKEYBYTES);
  crypto_sign_seed_keypair(publicKey.data(), again.data(), bytes.data());
  return sodium_memcmp(again.data(), bytes.data(), crypto_sign_SECRETKEYBYTES) == 0;
}

// Writes a new secret key as one line of Base64 to the open file.
GuardedKey writeNewKey(QFile& file) {
  GuardedKey secretKey(crypto_sign_SECRETKEYBYTES);
  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> publicKey{};
  secretKey.write(
      [&](std::span<unsigned char> bytes) { crypto_sign_keypair(publicKey.data(), bytes.data()); });
  const SecretBytes text =
      secretKey.read([](std::span<const unsigned char> bytes) { return toBase64Secret(bytes); });
  const auto size = static_cast<qint64>(text.size());
  if (file.write(reinterpret_cast<const char*>(text.data()), size) != size || !file.putChar('\n') ||
      !file.flush())
    throw std::runtime_error("Não foi possível gravar a chave de atualização em " +
                             file.fileName().toStdString());
  return secretKey;
}

}  // namespace

QString makeUpdateKey(const QString& file) {
  QFile out(file);
  if (out.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
    try {
      return updatePublicKey(writeNewKey(out));
    } catch (const std::runtime_error&) {
      out.remove();
      throw;
    }
  }
  if (!QFile::exists(file))
    throw std::runtime_error("Não foi possível criar o arquivo da chave de atualização " +
                             file.toStdString());
  return updatePublicKey(readUpdateKey(file));
}

GuardedKey readUpdateKey(const QString& file) {
  QFile in(file);
  if (!in.open(QIODevice::ReadOnly))
    throw std::runtime_error("Não foi possível ler a chave de atualização " + file.toStdString());
  // Room for the line end and one byte more, so that a longer file is noticed.
  SecretBytes text(kKeyTextBytes + 3);
  const qint64 read = in.read(reinterpret_cast<char*>(text.data()), static_cast<qint64>(text.size()));
  if (read < 0) throw std::runtime_error("Não foi possível ler a chave de atualização " + file.toStdString());
  auto length = static_cast<std::size_t>(read);
  while (length > 0 && (text.data()[length - 1] == '\n' || text.data()[length - 1] == '\r')) --length;
  text.truncate(length);
  if (length != kKeyTextBytes) throw notAKey(file);
  SecretBytes bytes;
  try {
    bytes = fromBase64Secret(text.view());
  } catch (const FormatFailure&) {
    throw notAKey(file);
  }
  if (!isSecretKey(bytes)) throw notAKey(file);
  return GuardedKey::copyOf({bytes.data(), bytes.size()});
}

QString updatePublicKey(const GuardedKey& secretKey) {
  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> publicKey{};
  secretKey.read([&](std::span<const unsigned char> bytes) {
    crypto_sign_ed25519_sk_to_pk(publicKey.data(), bytes.data());
  });
  return QString::fromStdString(toBase64(publicKey));
}

}  // namespace kd::server
