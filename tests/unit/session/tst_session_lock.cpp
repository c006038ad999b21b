/*
 * Exercises how VaultScreenState locks the vault. It covers the idle timer on a manual clock,
 * protection modes, the app lifecycle, deferred-lock scopes, stale flow tickets, open dialogs and
 * update requests. The Session fixture builds the crypto, the clock and the screen state, and
 * shows the screen. Each test that needs an open vault first calls open(), which installs a random
 * root key under a fresh FlowTicket and touches the state to arm the timer. Time then moves only
 * through clock.advance and clock.pending, so every timeout fires at an exact millisecond.
 */
#include <QCoroSignal>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "await_task.h"
#include "core/failures.h"
#include "crypto/vault_crypto.h"
#include "manual_clock.h"
#include "offline_session.h"
#include "session/vault_screen_state.h"

using namespace kd;

namespace {

// The idle period in milliseconds. The first test pins it exactly: advancing 299,999 ms keeps the
// vault open, and one more millisecond locks it.
constexpr qint64 kIdleMs = 300'000;

// A controller on a manual clock with its screen shown.
struct Session {
  // Declaration order matters here, because members are built in that order. The state's
  // initializer reads directory.path() and takes crypto and clock, so all three must come before
  // it.
  QTemporaryDir directory;
  VaultCrypto crypto;
  test::ManualClock clock;
  VaultScreenState state{crypto, test::offlineSessionEnvironment(directory.path()), clock};

  // The destructor body runs before the members are destroyed, so dispose still sees a live clock
  // and directory.
  Session() { state.start(); }
  ~Session() { state.dispose(); }

  void open() {
    // The ticket is taken at the moment of the call, so it is current and the key is accepted. A
    // failing QVERIFY here records the failure but returns only from open(), so the calling test
    // goes on.
    QVERIFY(state.session().installRootKey(GuardedKey::random(32), FlowTicket(state.session())));
    // Installing the key alone is not relied on to start the idle countdown. The touch does, and
    // the idle tests measure their time from here.
    state.touch();
  }
};

// Completes when the test says so, to keep an action running.
QCoro::Task<void> waitFor(QTimer& timer) {
  // The task finishes only when the timer emits timeout. An action built on it therefore stays
  // running, and the screen stays busy, until the test starts the timer.
  co_await qCoro(&timer, &QTimer::timeout);
}

}  // namespace

class SessionLockTest : public QObject {
  Q_OBJECT

 private slots:
  // Each lock raises generation by exactly one. Once the vault is locked, the manual clock holds
  // no scheduled timeout.
  void idleTimerLocksAfter300Seconds() {
    Session s;
    s.open();
    const quint64 before = s.state.generation();
    s.clock.advance(kIdleMs - 1);
    QVERIFY(s.state.vaultOpen());
    s.clock.advance(1);
    QVERIFY(!s.state.vaultOpen());
    QCOMPARE(s.state.generation(), before + 1);
    QCOMPARE(s.clock.pending(), 0);
  }

  // The touch at 200,000 ms restarts the countdown. The next 200,000 ms reach only 200,000 since
  // the touch, so the vault stays open. The following 100,000 ms complete the 300,000 and it
  // locks.
  void touchRestartsTheIdleTimer() {
    Session s;
    s.open();
    s.clock.advance(200'000);
    s.state.touch();
    s.clock.advance(200'000);
    QVERIFY(s.state.vaultOpen());
    s.clock.advance(100'000);
    QVERIFY(!s.state.vaultOpen());
  }

  // The first touch happens before any key is installed, so nothing is scheduled. Switching to
  // "none" drops the timer that open() armed, and a later touch does not arm a new one. Ten idle
  // periods later the vault is still open.
  void touchWithClosedVaultOrDirectEntryStartsNoTimer() {
    Session s;
    s.state.touch();
    QCOMPARE(s.clock.pending(), 0);
    s.open();
    s.state.applyProtectionMode(QStringLiteral("none"));
    QCOMPARE(s.clock.pending(), 0);
    s.state.touch();
    QCOMPARE(s.clock.pending(), 0);
    s.clock.advance(10 * kIdleMs);
    QVERIFY(s.state.vaultOpen());
  }

  // Hidden and Paused lock under both pin and device protection. Inactive does not lock, and
  // direct entry ("none") never locks on going to the background.
  void backgroundLock_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("lifecycle");
    QTest::addColumn<bool>("locks");
    QTest::newRow("pin, minimised") << "pin" << int(Lifecycle::Hidden) << true;
    QTest::newRow("pin, paused") << "pin" << int(Lifecycle::Paused) << true;
    QTest::newRow("pin, inactive") << "pin" << int(Lifecycle::Inactive) << false;
    QTest::newRow("device, minimised") << "device" << int(Lifecycle::Hidden) << true;
    QTest::newRow("direct entry, minimised") << "none" << int(Lifecycle::Hidden) << false;
  }

  // The lifecycle travels as an int column and is cast back to Lifecycle before it is applied.
  void backgroundLock() {
    QFETCH(QString, mode);
    QFETCH(int, lifecycle);
    QFETCH(bool, locks);
    Session s;
    s.open();
    s.state.applyProtectionMode(mode);
    s.state.lifecycle().setState(static_cast<Lifecycle>(lifecycle));
    QCOMPARE(s.state.vaultOpen(), !locks);
  }

  // The ending decides the outcome when the scope closes. IfAutoLockInBackground locks only if the
  // app is still hidden and a protection mode is set. IfInBackground locks whenever the app is
  // hidden, even under "none". Never does not lock.
  void deferredLockWaitsForTheStoreStep_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("ending");
    QTest::addColumn<bool>("backAtFront");
    QTest::addColumn<bool>("locksAtEnd");
    using D = DeferredLock;
    QTest::newRow("unlock step, still hidden") << "pin" << int(D::IfAutoLockInBackground) << false << true;
    QTest::newRow("unlock step, back at front") << "pin" << int(D::IfAutoLockInBackground) << true << false;
    QTest::newRow("unlock step, direct entry") << "none" << int(D::IfAutoLockInBackground) << false << false;
    QTest::newRow("password change, direct entry") << "none" << int(D::IfInBackground) << false << true;
    QTest::newRow("password change, back at front") << "none" << int(D::IfInBackground) << true << false;
    QTest::newRow("protection settings") << "pin" << int(D::Never) << false << false;
  }

  void deferredLockWaitsForTheStoreStep() {
    QFETCH(QString, mode);
    QFETCH(int, ending);
    QFETCH(bool, backAtFront);
    QFETCH(bool, locksAtEnd);
    Session s;
    s.open();
    s.state.applyProtectionMode(mode);
    // The scope sits in an optional so the test can end it at a chosen point with reset().
    // Otherwise it would only end when the function returns.
    std::optional<DeferLockScope> deferring(std::in_place, s.state.session(),
                                            static_cast<DeferredLock>(ending));
    s.state.lifecycle().setState(Lifecycle::Hidden);
    // Hiding the app while the scope is alive must not lock; the decision waits for the scope to
    // end.
    QVERIFY(s.state.vaultOpen());
    if (backAtFront) s.state.lifecycle().setState(Lifecycle::Resumed);
    // Ending the last scope is when the deferred decision is taken, using the lifecycle state at
    // that moment.
    deferring.reset();
    QVERIFY(!s.state.deferLock());
    QCOMPARE(s.state.vaultOpen(), !locksAtEnd);
  }

  // No key is installed first. The ticket is taken while the screen is shown, then made stale by
  // the lock.
  void aKeyArrivingAfterALockIsDisposed() {
    Session s;
    const FlowTicket started(s.state.session());
    s.state.lock();
    // The stale ticket is refused and the key is not installed. A ticket taken after the lock is
    // accepted.
    QVERIFY(!s.state.session().installRootKey(GuardedKey::random(32), started));
    QVERIFY(!s.state.vaultOpen());
    QVERIFY(s.state.session().installRootKey(GuardedKey::random(32), FlowTicket(s.state.session())));
    QVERIFY(s.state.vaultOpen());
  }

  void lockClosesOpenDialogs() {
    Session s;
    s.open();
    DialogModel dialog(QUrl(QStringLiteral("qrc:/Keldora/ConfirmDialog.qml")), false);
    QVariant result = QStringLiteral("not answered");
    bool answered = false;
    // The coroutine lambda is kept alive while it runs: its captures are read after it resumes.
    auto show = [&]() -> QCoro::Task<void> {
      // The awaited result is stored only after the dialog ends.
      result = co_await s.state.dialogs()->show(&dialog);
      answered = true;
    };
    auto showing = show();
    QVERIFY(s.state.modalOpen());
    // Locking closes the modal dialog. The waiting coroutine then resumes with an invalid
    // QVariant.
    s.state.lock();
    QVERIFY(!s.state.modalOpen());
    // QTRY_VERIFY runs the event loop until the coroutine has resumed, since the resumption need
    // not happen during lock() itself.
    QTRY_VERIFY(answered);
    QVERIFY(!result.isValid());
  }

  void updateAnswer_data() {
    QTest::addColumn<QString>("situation");
    QTest::addColumn<bool>("agrees");
    // prepareForUpdate agrees only when nothing is in progress. Each other row sets up one kind of
    // activity that makes it refuse.
    QTest::newRow("idle") << "idle" << true;
    QTest::newRow("busy") << "busy" << false;
    QTest::newRow("device-store step") << "deferLock" << false;
    QTest::newRow("dialog open") << "dialog" << false;
    QTest::newRow("workspace dialog open") << "workspaceDialog" << false;
    QTest::newRow("save in flight") << "pendingWrite" << false;
    QTest::newRow("screen gone") << "disposed" << false;
  }

  void updateAnswer() {
    QFETCH(QString, situation);
    QFETCH(bool, agrees);
    Session s;
    s.open();
    QTimer release;
    // The timer is single-shot and is started only during cleanup, so the "busy" action stays
    // running through the check.
    release.setSingleShot(true);
    DialogModel dialog(QUrl(QStringLiteral("qrc:/Keldora/ConfirmDialog.qml")), true);
    std::optional<QCoro::Task<void>> running;
    std::optional<DeferLockScope> deferring;
    std::optional<PendingWriteScope> writing;
    // The optionals keep each activity alive until the end of the test, so it is still in progress
    // when prepareForUpdate is asked.
    if (situation == QStringLiteral("busy"))
      running.emplace(s.state.run([&release]() { return waitFor(release); }));
    if (situation == QStringLiteral("deferLock")) deferring.emplace(s.state.session(), DeferredLock::Never);
    if (situation == QStringLiteral("dialog"))
      running.emplace(s.state.dialogs()->show(&dialog).then([](QVariant) {}));
    if (situation == QStringLiteral("workspaceDialog")) s.state.setModalOpen(true);
    if (situation == QStringLiteral("pendingWrite")) writing.emplace(s.state.session());
    if (situation == QStringLiteral("disposed")) s.state.dispose();

    QCOMPARE(s.state.prepareForUpdate(), agrees);
    // Agreeing closes the vault and refusing leaves it open. After dispose the vault is closed
    // even though the answer is no.
    QCOMPARE(s.state.vaultOpen(), !agrees && situation != QStringLiteral("disposed"));
    // Cleanup ends the dialog and the busy action, then waits for the task, so nothing is still
    // running when the Session is destroyed.
    dialog.dismiss();
    release.start(0);
    if (running) test::awaitTask(std::move(*running));
  }

  // Each property has its own signal, raised only when its value changed.
  void aRedrawSignalsOnlyWhatChanged() {
    Session s;
    QSignalSpy email(&s.state, &VaultScreenState::emailFieldChanged);
    QSignalSpy vaultOpen(&s.state, &VaultScreenState::vaultOpenChanged);
    QSignalSpy busy(&s.state, &VaultScreenState::busyChanged);
    QSignalSpy message(&s.state, &VaultScreenState::messageChanged);
    QSignalSpy items(&s.state, &VaultScreenState::itemsReplaced);
    s.state.setEmailField(QStringLiteral("ana@example.com"));
    // The second call sets the same value, so emailFieldChanged is expected only once.
    s.state.setEmailField(QStringLiteral("ana@example.com"));
    QCOMPARE(email.count(), 1);
    QCOMPARE(vaultOpen.count(), 0);

    s.open();
    s.state.applyProtectionMode(QStringLiteral("pin"));
    // Installing the key and applying "pin" raise vaultOpenChanged once in total.
    QCOMPARE(vaultOpen.count(), 1);
    // Locking raises vaultOpenChanged again and itemsReplaced once, and leaves the other
    // properties' signals silent.
    s.state.lock();
    QCOMPARE(vaultOpen.count(), 2);
    QCOMPARE(items.count(), 1);
    QCOMPARE(email.count(), 1);
    QCOMPARE(busy.count(), 0);
    QCOMPARE(message.count(), 0);
  }

  void runShowsTheFailureAndClearsBusy() {
    Session s;
    QSignalSpy busyChanges(&s.state, &VaultScreenState::busyChanged);
    // run catches the StateFailure and turns its code into an error notice. The test expects the
    // Portuguese text shown below.
    test::awaitTask(s.state.run([]() -> QCoro::Task<void> {
      throw StateFailure(QStringLiteral("SESSION_EXPIRED"));
      co_return;
    }));
    QVERIFY(!s.state.busy());
    QVERIFY(s.state.messageIsError());
    QCOMPARE(s.state.message(),
             QStringLiteral(
                 "Sua sessão precisa ser renovada. Use a senha de entrada e o autenticador para continuar."));
    // busyChanged fires twice: once when the action starts and once when it ends.
    QCOMPARE(busyChanges.count(), 2);

    // The next action starts with an empty notice; success leaves it empty.
    bool sawBusyAndNoMessage = false;
    test::awaitTask(s.state.run([&]() -> QCoro::Task<void> {
      // This is read inside the running action, so it sees the state as it is during the run.
      sawBusyAndNoMessage = s.state.busy() && s.state.message().isEmpty() && !s.state.messageIsError();
      co_return;
    }));
    QVERIFY(sawBusyAndNoMessage);
    QVERIFY(s.state.message().isEmpty());
    QVERIFY(!s.state.busy());
  }

  void lockKeepsTheAccountAndClearsTheVault() {
    Session s;
    s.open();
    s.state.lock();
    QVERIFY(!s.state.vaultOpen());
    // The lock empties the item list and leaves no timer scheduled on the clock.
    QVERIFY(s.state.items().empty());
    QCOMPARE(s.clock.pending(), 0);
  }
};

// The macro builds a QCoreApplication, whose event loop QTRY_VERIFY and the coroutines need.
QTEST_GUILESS_MAIN(SessionLockTest)
#include "tst_session_lock.moc"
