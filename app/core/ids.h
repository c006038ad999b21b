#pragma once

#include <string>

namespace kd {

// A new random UUID (version 4) in its usual text form, without braces.
std::string newUuid();

}  // namespace kd
