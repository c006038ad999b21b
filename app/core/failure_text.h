#pragma once

#include <QString>
#include <exception>

namespace kd {

// The sentence for any raised value: time-outs, connection failures, programming errors and
// texts that are too long or look technical map to fixed sentences; other texts pass through.
QString friendlyFailure(std::exception_ptr failure);

// The notice text of a failed user action: the fixed sentences for cryptographic, platform and
// state failures, a format failure's own text, and friendlyFailure for everything else.
QString actionFailureText(std::exception_ptr failure);

}  // namespace kd
