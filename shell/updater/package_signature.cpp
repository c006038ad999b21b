/*
 * Reads the update public key from Base64 and checks a detached Ed25519 signature over a whole
 * file, using libsodium.
 */
#include "updater/package_signature.h"

#include <sodium.h>

#include <QFile>
#include <algorithm>
#include <vector>

#include "core/failures.h"
#include "formats/base64.h"

namespace kd {

// The key type must hold exactly the number of bytes that libsodium expects for a public key.
static_assert(std::tuple_size_v<UpdatePublicKey> == crypto_sign_PUBLICKEYBYTES);

std::optional<UpdatePublicKey> parseUpdatePublicKey(const QString& base64) {
  try {
    const std::vector<unsigned char> bytes = fromBase64(base64.toStdString());
    if (bytes.size() != crypto_sign_PUBLICKEYBYTES) return std::nullopt;
    UpdatePublicKey key{};
    std::ranges::copy(bytes, key.begin());
    return key;
  } catch (const FormatFailure&) {
    return std::nullopt;
  }
}

bool hasValidSignature(const QString& path, const QByteArray& signature, const UpdatePublicKey& key) {
  if (signature.size() != crypto_sign_BYTES) return false;
  QFile file(path);
  // An empty file is refused before mapping, so it never counts as signed.
  if (!file.open(QIODevice::ReadOnly) || file.size() == 0) return false;
  uchar* const bytes = file.map(0, file.size());
  if (!bytes) return false;
  const bool valid =
      crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.constData()), bytes,
                                  static_cast<unsigned long long>(file.size()), key.data()) == 0;
  file.unmap(bytes);
  return valid;
}

}  // namespace kd
