/*
 * Checks two task helpers. detach() runs a coroutine with no caller and logs the failure that ends
 * it. test::awaitTask() blocks until a task ends, rethrows its failure, and throws
 * std::runtime_error on a time-out while the task goes on. failAfterAWait fails only after a real
 * suspension, and valueOnceOpened suspends until Gate emits opened, then sets a shared flag that
 * the tests read to tell when the task ended.
 */
#include <QCoroSignal>
#include <QCoroTimer>
#include <QRegularExpression>
#include <QTest>
#include <chrono>
#include <stdexcept>

#include "await_task.h"
#include "core/detached_task.h"
#include "core/failures.h"

using namespace kd;

namespace {

class Gate : public QObject {
  Q_OBJECT
 signals:
  void opened();
};

// Suspends once before rethrowing, so the failure reaches detach()'s logging later rather than
// during the detach() call itself.
QCoro::Task<void> failAfterAWait(std::exception_ptr failure) {
  auto waiting = QCoro::sleepFor(std::chrono::milliseconds(1));
  co_await waiting;
  std::rethrow_exception(failure);
}

// The flag is shared, so it outlives a caller that stopped waiting on the task.
QCoro::Task<int> valueOnceOpened(Gate* gate, int value, std::shared_ptr<bool> ended) {
  auto opening = qCoro(gate, &Gate::opened);
  co_await opening;
  *ended = true;
  co_return value;
}

}  // namespace

class TaskHelpersTest : public QObject {
  Q_OBJECT

 private slots:
  // A detached task that fails after its caller went on: the failure's kind and, for our own
  // failures only, its text reach the log.
  void detachLogsTheFailureThatEndsTheTask_data() {
    QTest::addColumn<std::exception_ptr>("failure");
    QTest::addColumn<QString>("logged");
    // The rows cover our own failure types, whose text is logged; a standard exception, whose text
    // is withheld; and a thrown value that is not an exception.
    QTest::newRow("format") << std::make_exception_ptr(FormatFailure(QStringLiteral("Informe o PIN.")))
                            << QStringLiteral("A detached task failed: FormatFailure: Informe o PIN.");
    QTest::newRow("platform")
        << std::make_exception_ptr(PlatformFailure(QStringLiteral("-25293"), QStringLiteral("negado")))
        << QStringLiteral("A detached task failed: PlatformFailure: PlatformException(-25293, negado)");
    QTest::newRow("timeout") << std::make_exception_ptr(TimeoutFailure(QStringLiteral("tempo esgotado")))
                             << QStringLiteral("A detached task failed: TimeoutFailure: tempo esgotado");
    QTest::newRow("library text withheld")
        << std::make_exception_ptr(std::runtime_error("parse error near 'segredo'"))
        << QStringLiteral("A detached task failed: std::exception");
    QTest::newRow("not an exception")
        << std::make_exception_ptr(42) << QStringLiteral("A detached task failed: unknown exception");
  }
  void detachLogsTheFailureThatEndsTheTask() {
    QFETCH(std::exception_ptr, failure);
    QFETCH(QString, logged);
    // ignoreMessage also requires the warning: the test fails if it is never logged. The 50 ms
    // wait lets the 1 ms timer fire and the task fail.
    QTest::ignoreMessage(QtWarningMsg, logged.toUtf8().constData());
    detach(failAfterAWait(failure));
    QTest::qWait(50);
  }

  void detachLogsNothingWhenTheTaskSucceeds() {
    // Any warning at all fails this test.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    Gate gate;
    auto ended = std::make_shared<bool>(false);
    detach(valueOnceOpened(&gate, 1, ended));
    // detach() has returned while the task still waits on the gate.
    QVERIFY(!*ended);
    emit gate.opened();
    QTRY_VERIFY(*ended);
  }

  // After a time-out the task goes on by itself; its late end must leave the caller's (long
  // gone) stack alone, and the helper keeps working.
  void awaitTaskTimesOutAndTheTaskEndsLaterOnItsOwn() {
    Gate gate;
    auto ended = std::make_shared<bool>(false);
    // 20 ms is enough to time out, because nothing opens the gate.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, test::awaitTask(valueOnceOpened(&gate, 1, ended), 20));
    // The task is still pending after the time-out; it ends only when the gate opens.
    QVERIFY(!*ended);
    emit gate.opened();
    QTRY_VERIFY(*ended);

    auto endedNow = std::make_shared<bool>(false);
    // Queued, so it fires only once awaitTask runs the event loop, after the new task is already
    // waiting on the signal.
    QTimer::singleShot(0, &gate, &Gate::opened);
    QCOMPARE(test::awaitTask(valueOnceOpened(&gate, 7, endedNow)), 7);
    QVERIFY(*endedNow);
  }

  void awaitTaskRethrowsTheTasksFailure() {
    const auto failure = std::make_exception_ptr(FormatFailure(QStringLiteral("PIN incorreto.")));
    QVERIFY_THROWS_EXCEPTION(FormatFailure, test::awaitTask(failAfterAWait(failure)));
  }
};

QTEST_GUILESS_MAIN(TaskHelpersTest)
#include "tst_task_helpers.moc"
