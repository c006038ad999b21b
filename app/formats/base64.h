#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/secret_bytes.h"

namespace kd {

// Base64 of binary values inside JSON documents: the standard alphabet with "=" padding.
//
// The decoder accepts exactly what the encoder writes: the standard alphabet, complete "="
// padding, no white space, no URL-safe characters and no non-zero bits after the last byte.
// Each byte string thus has one text form, and a record edited into another form is refused
// rather than guessed at. Callers that take text typed by a person trim it first. A text that
// is not Base64 in this form raises a FormatFailure.

std::string toBase64(std::span<const unsigned char> bytes);
std::string toBase64(std::string_view bytes);
// The text form of a secret, in a buffer that is zeroed when it goes away.
SecretBytes toBase64Secret(std::span<const unsigned char> bytes);

std::vector<unsigned char> fromBase64(std::string_view text);
// Decodes a secret straight into a buffer that is zeroed when it goes away.
SecretBytes fromBase64Secret(std::string_view text);

}  // namespace kd
