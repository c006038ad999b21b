#pragma once

#include <span>
#include <string_view>

namespace kd {

// The words a passphrase draws from: common-looking Brazilian Portuguese words of 4 to 8 letters
// a-z, sorted, each once; at least 7,776 of them. Made at build time (passphrase_words.cmake).
std::span<const std::string_view> passphraseWords();

}  // namespace kd
