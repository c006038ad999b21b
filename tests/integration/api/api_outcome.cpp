/*
 * Awaits a request within a time limit and turns its value or failure into one text, so tests
 * compare outcomes as strings, each failure kind with its own prefix.
 */
#include "api_outcome.h"

#include "await_task.h"
#include "core/failures.h"

namespace kd::test {

QString outcomeOf(QCoro::Task<Json> request, int limitMs) {
  try {
    return QStringLiteral("value ") + toQString(dumpJson(awaitTask(std::move(request), limitMs)));
  } catch (const GeneralFailure& failure) {
    return QStringLiteral("general ") + failure.text();
  } catch (const FormatFailure& failure) {
    return QStringLiteral("format ") + failure.text();
  } catch (const StateFailure& failure) {
    return QStringLiteral("state ") + failure.text();
  } catch (const TypeFailure&) {
    return QStringLiteral("type");
  } catch (const TimeoutFailure&) {
    return QStringLiteral("timeout");
  } catch (const ConnectionFailure&) {
    return QStringLiteral("connection");
  } catch (const std::exception& other) {
    // Any other standard exception still ends as a text carrying its what() message, so the test
    // sees it.
    return QStringLiteral("unexpected ") + QString::fromUtf8(other.what());
  }
}

}  // namespace kd::test
