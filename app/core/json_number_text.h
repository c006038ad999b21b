#pragma once

#include <string_view>

#include "core/json.h"

namespace kd {

// Reads the number that `text` starts with (a '-' or a digit) into `into` and leaves `text` just
// past it, straight from the document: no copy of its text is made. It is typed as the JSON library
// types it: a whole number as an unsigned integer, or a signed one when negative; a double when it
// has a fraction or an exponent or fits neither. Refuses a malformed number and one beyond a
// double's range; one too close to zero for a double reads as zero.
void readJsonNumber(std::string_view& text, Json& into);

}  // namespace kd
