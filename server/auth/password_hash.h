#pragma once

#include <QString>

namespace kd::server {

// Sign-in passwords are kept as Argon2id hashes (libsodium's encoded form, with salt and limits).
QString hashPassword(const QString& password);
bool verifyPassword(const QString& encodedHash, const QString& password);

// The hash an unknown e-mail's password is checked against, so that it answers no faster than a
// wrong password; no password matches it. Made on the first call.
const QString& placeholderPasswordHash();

}  // namespace kd::server
