#pragma once

#include <QString>
#include <exception>

namespace kd {

// The text a failed workspace action shows above the list: a format or state failure's own
// sentence without a leading "FormatException: " or "Exception: ", the service's message as the
// notices show it, and the application's fixed sentences for programming errors, time-outs,
// connection failures and the bare session-expiry code.
QString workspaceFailureText(const std::exception_ptr& failure);

}  // namespace kd
