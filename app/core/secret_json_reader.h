#pragma once

#include <cstddef>
#include <string_view>

#include "core/json.h"

namespace kd {

// Containers nested deeper than this are refused: the reader goes down one call per level.
inline constexpr std::size_t kSecretJsonMaxDepth = 512;

// Parses a decrypted document that carries secrets. It gives what parseJson gives and refuses what
// parseJson refuses, with the same FormatFailure, and also a document nested deeper than
// kSecretJsonMaxDepth. Unlike the JSON library's parser it leaves no copy of the text in freed
// memory: strings are decoded straight into the result, numbers are read in place, and the one
// scratch buffer (an object key with escapes) is zeroed. When the text is refused, the strings
// already read are zeroed too. The result's own strings are the caller's to wipe.
Json parseSecretJson(std::string_view text);

}  // namespace kd
