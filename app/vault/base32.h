#pragma once

#include <QStringView>

#include "core/secret_bytes.h"

namespace kd {

// True when every character of `text` is in the Base32 alphabet "A"–"Z", "2"–"7".
bool isBase32(QStringView text);

// Decodes Base32 text without padding. Bits that do not fill a last byte are dropped, so n
// characters give floor(5n / 8) bytes. A character outside the alphabet raises a TypeFailure:
// callers check the text with isBase32 first.
SecretBytes decodeBase32(QStringView text);

}  // namespace kd
