/*
 * Maps a failed action to the text shown above the list. Format and state failures show their own
 * text with the prefixes removed. The SESSION_EXPIRED state and every other exception go to
 * actionFailureText.
 */
#include "workspace_failure_text.h"

#include "core/failure_text.h"
#include "core/failures.h"

namespace kd {
namespace {

// Each prefix is removed once, at its first place anywhere in the text. "Exception:
// FormatException: bad" loses "FormatException: " first, giving "Exception: bad", and then becomes
// "bad".
QString withoutPrefixes(QString text) {
  // The longer prefix first, so "FormatException: " is not cut down to "Format".
  for (const QString& prefix : {QStringLiteral("FormatException: "), QStringLiteral("Exception: ")}) {
    const qsizetype at = text.indexOf(prefix);
    if (at >= 0) text.remove(at, prefix.size());
  }
  return text;
}

}  // namespace

QString workspaceFailureText(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const FormatFailure& format) {
    return withoutPrefixes(format.text());
  } catch (const StateFailure& state) {
    // The original failure pointer goes on, so actionFailureText sees the StateFailure itself.
    if (state.text() == QLatin1String("SESSION_EXPIRED")) return actionFailureText(failure);
    return withoutPrefixes(state.text());
  } catch (...) {
    return actionFailureText(std::current_exception());
  }
}

}  // namespace kd
