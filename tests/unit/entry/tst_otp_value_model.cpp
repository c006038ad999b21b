/*
 * Drives OtpValueModel with a test::ManualClock. The model is given a key text and set running,
 * then shows a code, a countdown caption and a failed flag, refreshed by timers it schedules on
 * the clock. Advancing the clock fires any refresh that is due. The tests check when captions and
 * codes change, that a timer exists only while running, and that changing the key or the clock
 * takes effect at once.
 */
#include <QSignalSpy>
#include <QTest>
#include <memory>

#include "controls/otp_value.h"
#include "manual_clock.h"

using namespace kd;

namespace {

// "Hello!" DE AD BE EF; at 1700000000 s the period began 20 s earlier and ends 10 s later.
const QString kKey = QStringLiteral("JBFHX9CSUMMI2IFV");
constexpr qint64 kStartMs = 1'700'000'000'000;
// The code tst_otp expects for this key at 1700000000 s; kNextCode belongs to the window that
// starts 10 s later.
const QString kFirstCode = QStringLiteral("324550");
const QString kNextCode = QStringLiteral("367665");

// Builds the caption expected for a given number of seconds left.
QString captionFor(int seconds) {
  return QStringLiteral("Autenticador · renova em %1s").arg(seconds);
}

}  // namespace

class OtpValueModelTest : public QObject {
  Q_OBJECT

 private slots:
  void captionCountsDownAndCodeChangesAtThePeriodBoundary() {
    test::ManualClock clock(kStartMs);
    OtpValueModel model(clock);
    model.setKeyText(kKey);
    model.setRunning(true);
    QVERIFY(!model.failed());
    QCOMPARE(model.code(), kFirstCode);
    // 10 s remain at the start, and the caption drops by one for each advanced second, down to 1.
    QCOMPARE(model.caption(), captionFor(10));

    clock.advance(1000);
    QCOMPARE(model.caption(), captionFor(9));
    clock.advance(8000);
    QCOMPARE(model.caption(), captionFor(1));
    QCOMPARE(model.code(), kFirstCode);

    // At +10 s the window rolls over: the caption resets to 30 and the code changes.
    clock.advance(1000);
    QCOMPARE(model.caption(), captionFor(30));
    QCOMPARE(model.code(), kNextCode);
  }

  // Codes change on whole seconds of the wall clock, so the refresh follows them, not the start.
  void refreshFallsOnTheWholeSecond() {
    // Starting 9.4 s in shows 1 whole second; the rollover comes 600 ms later, and the code must
    // not change 1 ms before it.
    test::ManualClock clock(kStartMs + 9'400);
    OtpValueModel model(clock);
    model.setKeyText(kKey);
    model.setRunning(true);
    QCOMPARE(model.caption(), captionFor(1));
    clock.advance(599);
    QCOMPARE(model.code(), kFirstCode);
    clock.advance(1);
    QCOMPARE(model.code(), kNextCode);
    QCOMPARE(model.caption(), captionFor(30));
  }

  void timerRunsOnlyWhileShown() {
    test::ManualClock clock(kStartMs);
    auto model = std::make_unique<OtpValueModel>(clock);
    model->setKeyText(kKey);
    // Setting a key alone schedules nothing; only running does.
    QCOMPARE(clock.pending(), 0);
    QSignalSpy refreshed(model.get(), &OtpValueModel::displayChanged);

    model->setRunning(true);
    QCOMPARE(clock.pending(), 1);
    clock.advance(3000);
    // The immediate refresh on start plus ticks at +1, +2 and +3 s make 4 signals.
    QCOMPARE(refreshed.count(), 4);  // when shown, then once a second

    model->setRunning(false);
    QCOMPARE(clock.pending(), 0);
    clock.advance(5000);
    QCOMPARE(refreshed.count(), 4);
    // At +8 s the live count would be 2, but a stopped model keeps the caption from its last
    // refresh at +3 s.
    QCOMPARE(model->caption(), captionFor(7));

    model->setRunning(true);
    // Restarting refreshes at once to the current count.
    QCOMPARE(model->caption(), captionFor(2));
    model.reset();
    // Destroying a running model takes its timer off the clock.
    QCOMPARE(clock.pending(), 0);
  }

  void anyFailureShowsTheFailureText_data() {
    QTest::addColumn<QString>("keyText");
    QTest::newRow("empty") << QString();
    QTest::newRow("too short") << QStringLiteral("JBSWY3DP");
    QTest::newRow("counter-based") << QStringLiteral("otpauth://hotp/x?secret=JBFHX9CSUMMI2IFV");
    QTest::newRow("not a uri") << QStringLiteral("otpauth://totp:port/x?secret=JBFHX9CSUMMI2IFV");
  }

  void anyFailureShowsTheFailureText() {
    QFETCH(QString, keyText);
    test::ManualClock clock(kStartMs);
    OtpValueModel model(clock);
    model.setKeyText(kKey);
    model.setRunning(true);
    QVERIFY(!model.failed());

    // Any refused key sets failed and clears the code, whatever the reason.
    model.setKeyText(keyText);
    QVERIFY(model.failed());
    QVERIFY(model.code().isEmpty());
    QCOMPARE(OtpValueModel::failureText(),
             QStringLiteral("Chave do autenticador inválida. Edite este acesso."));
    clock.advance(1000);
    // Later ticks do not clear the failure.
    QVERIFY(model.failed());

    model.setKeyText(kKey);
    QVERIFY(!model.failed());
    // A valid key recovers at once; the clock stands at +1 s, so 9 remain.
    QCOMPARE(model.caption(), captionFor(9));
  }

  void anotherClockTakesOver() {
    test::ManualClock first(kStartMs);
    test::ManualClock second(kStartMs + 10'000);
    OtpValueModel model(first);
    model.setKeyText(kKey);
    model.setRunning(true);
    // setClock moves the pending timer to the new clock and refreshes from its time, which is 10 s
    // later, hence the next code.
    model.setClock(second);
    QCOMPARE(first.pending(), 0);
    QCOMPARE(second.pending(), 1);
    QCOMPARE(model.code(), kNextCode);
  }
};

QTEST_APPLESS_MAIN(OtpValueModelTest)
#include "tst_otp_value_model.moc"
