# cmake -DSOURCE=<word list> -DOUTPUT=<file.cpp> -P passphrase_words.cmake
# Turns Debian's Brazilian Portuguese word list (package wbrazilian) into the passphrase words:
# lower-case words of 4 to 8 plain letters a-z (no proper nouns, no accents, so that a passphrase
# types the same on every keyboard), without repeats, sorted.
cmake_minimum_required(VERSION 3.25)

set(minimum_words 7776)

if(NOT EXISTS "${SOURCE}")
  message(FATAL_ERROR "Word list ${SOURCE} not found: install the Debian package wbrazilian "
                      "(scripts/install-deps).")
endif()

file(STRINGS "${SOURCE}" words ENCODING UTF-8 REGEX "^[a-z][a-z][a-z][a-z][a-z]?[a-z]?[a-z]?[a-z]?$")
list(REMOVE_DUPLICATES words)
list(SORT words)
list(LENGTH words count)
if(count LESS minimum_words)
  message(FATAL_ERROR "${SOURCE} gives ${count} passphrase words; at least ${minimum_words} are "
                      "needed.")
endif()

# "..."sv literals: their length needs no evaluation, which keeps the constant within the
# compiler's evaluation limits.
list(JOIN words "\"sv,\n    \"" body)
file(WRITE "${OUTPUT}"
     "// Generated from ${SOURCE} by passphrase_words.cmake; do not edit.\n"
     "#include \"vault/passphrase_words.h\"\n\n"
     "#include <array>\n\n"
     "namespace kd {\n"
     "namespace {\n\n"
     "using namespace std::string_view_literals;\n\n"
     "constexpr std::array<std::string_view, ${count}> kWords{\n    \"${body}\"sv};\n\n"
     "}  // namespace\n\n"
     "std::span<const std::string_view> passphraseWords() {\n"
     "  return kWords;\n"
     "}\n\n"
     "}  // namespace kd\n")
