/*
 * Logs the exception that ended a detached task. The exception is rethrown and caught by kind, and
 * only the system's own failures have their text written, after the name of their most specific
 * failure class.
 */
#include "core/detached_task.h"

#include <QtGlobal>
#include <utility>

#include "core/failures.h"

namespace kd {
namespace {

// Names the failure class of a raised value for the log; a plain Failure, or a class not tested
// here, reads as "Failure".
const char* kindOf(const Failure& failure) {
  if (dynamic_cast<const FormatFailure*>(&failure)) return "FormatFailure";
  if (dynamic_cast<const StateFailure*>(&failure)) return "StateFailure";
  if (dynamic_cast<const CryptoFailure*>(&failure)) return "CryptoFailure";
  if (dynamic_cast<const PlatformFailure*>(&failure)) return "PlatformFailure";
  if (dynamic_cast<const TimeoutFailure*>(&failure)) return "TimeoutFailure";
  if (dynamic_cast<const ConnectionFailure*>(&failure)) return "ConnectionFailure";
  if (dynamic_cast<const GeneralFailure*>(&failure)) return "GeneralFailure";
  if (dynamic_cast<const TypeFailure*>(&failure)) return "TypeFailure";
  return "Failure";
}

}  // namespace

void logDetachedFailure(std::exception_ptr failure) {
  try {
    std::rethrow_exception(std::move(failure));
  } catch (const Failure& raised) {
    qWarning("A detached task failed: %s: %s", kindOf(raised), qUtf8Printable(raised.text()));
  } catch (const std::exception&) {
    // Texts of library exceptions are not ours and may quote the data they choked on.
    qWarning("A detached task failed: std::exception");
  } catch (...) {
    qWarning("A detached task failed: unknown exception");
  }
}

}  // namespace kd
