#pragma once

#include <QStringList>

namespace kd {

// Checks the cryptography this build runs on against published answers before anything else
// starts: XChaCha20-Poly1305 (the draft-irtf-cfrg-xchacha appendix vector, sealed through our
// envelope code and opened back), HMAC-SHA1/256/512 of the one-time codes (RFC 2202 and RFC 4231,
// with a short key and one longer than a block) and Argon2id (a vector of libsodium's own test
// suite). Returns the names of the checks whose answer differed; empty when all matched.
QStringList failedSelfChecks();

}  // namespace kd
