#pragma once

#include <QString>

namespace kd::server {

// Sign-in passwords are kept as Argon2id hashes (libsodium's encoded form, with salt and limits).
QString hashPassword(const QString& password);
bool verifyPassword(const QString& encodedHash, const QString& password);

// Spends the same work as a real check and always fails: an unknown e-mail answers no faster
// than a wrong password.
void verifyAgainstNothing(const QString& password);

}  // namespace kd::server
