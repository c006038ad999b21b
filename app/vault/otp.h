#pragma once

#include <QString>

#include "core/clock.h"
#include "core/secret_bytes.h"

namespace kd {

enum class OtpHash { Sha1, Sha256, Sha512 };

// How the codes of one authenticator key are made.
struct OtpConfig {
  OtpHash hash = OtpHash::Sha1;
  int digits = 6;   // 6 or 8
  int period = 30;  // seconds: 30 or 60
  SecretBytes key;  // the decoded Base32 secret
};

// A one-time code and the whole seconds until it changes (1 to the period).
struct OtpCode {
  QString code;
  int remaining = 0;
};

// Reads a key text: a bare Base32 secret (SHA-1, 6 digits, 30 seconds) or an "otpauth://totp/"
// URI. Raises a FormatFailure with a sentence for the person when the text cannot be used.
OtpConfig otpConfig(const QString& keyText);

// The code of `config` for the period that holds `unixSeconds`.
OtpCode otpCodeAt(const OtpConfig& config, qint64 unixSeconds);

// HMAC of `message` under `key` with `hash`, the one HMAC of the codes. The key is hashed or padded
// to one block in a buffer that is zeroed after use.
QByteArray otpHmac(OtpHash hash, const SecretBytes& key, QByteArrayView message);

// The current code of a key text by `clock`'s wall time. The decoded secret is zeroed before
// this returns, whether it succeeds or fails.
OtpCode totp(const QString& keyText, const Clock& clock = Clock::system());

}  // namespace kd
