#pragma once

#include <QByteArray>
#include <QString>

namespace kd::server {

// A new random identifier: a UUID version 4 in lower case, without braces.
QString newId();

// A bearer token, link token or device secret: `bytes` random bytes, Base64url without padding.
QString randomToken(int bytes = 32);

// A numeric code of `digits` digits, uniformly random.
QString randomDigits(int digits);

// How a secret is kept: the hex BLAKE2b-256 of its UTF-8 bytes. Tokens and codes are stored
// only in this form.
QString hashSecret(const QString& secret);

// The hex BLAKE2b-256 of raw bytes (request fingerprints).
QString hashBytes(const QByteArray& bytes);

// Date and time in ISO 8601, UTC, with milliseconds.
QString isoTime(qint64 ms);

}  // namespace kd::server
