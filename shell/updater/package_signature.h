#pragma once

#include <QByteArray>
#include <QString>
#include <array>
#include <optional>

namespace kd {

// The Ed25519 public key every update package must be signed with.
using UpdatePublicKey = std::array<unsigned char, 32>;

// The key from its standard Base64 text (44 characters); none when it is not exactly that.
std::optional<UpdatePublicKey> parseUpdatePublicKey(const QString& base64);

// Whether `signature` (64 bytes) is the Ed25519 signature by `key` of the whole file at `path`.
// The file is mapped, not copied, so a large package costs no memory of its own. False also when
// the file cannot be read.
bool hasValidSignature(const QString& path, const QByteArray& signature, const UpdatePublicKey& key);

}  // namespace kd
