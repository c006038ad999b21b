/*
 * Checks the session bookkeeping without a screen. It covers when a FlowTicket stops being current
 * or alive, why a stale ticket cannot install a root key, how DeferLockScope and PendingWriteScope
 * counters unwind when an exception is thrown, how ItemWrites reuses a failed write for an
 * identical retry, and which saved root keys savedRootKey accepts. Each test builds its own
 * SessionState, and a lock is the shared event that invalidates tickets and forgets unconfirmed
 * writes.
 */
#include <QSignalSpy>
#include <QTest>
#include <stdexcept>

#include "core/failures.h"
#include "formats/base64.h"
#include "session/state/flow_ticket.h"
#include "session/state/item_writes.h"
#include "session/state/session_state.h"

using namespace kd;

namespace {

// Seals by writing down what it was asked to seal, with a counter that makes every call differ.
struct RecordingSeal {
  // The counter makes every sealed body different. If the call count stays at 1 after a retry, the
  // retry reused the earlier body without sealing again.
  int calls = 0;
  Json operator()(std::string_view plaintext, const std::string& id, std::int64_t revision) {
    return Json{{"sealed", std::string(plaintext)}, {"id", id}, {"revision", revision}, {"call", ++calls}};
  }
};

}  // namespace

// Declaring the metatype lets QSignalSpy store the DeferredLock argument and lets
// value<DeferredLock>() read it back. The type is registered at runtime in the defer-lock test.
Q_DECLARE_METATYPE(kd::DeferredLock)

class SessionStateTest : public QObject {
  Q_OBJECT

 private slots:
  void aTicketEndsWithALockOrTheScreen() {
    SessionState state;
    state.setShown(true);
    const FlowTicket before(state);
    QVERIFY(before.current());
    state.lock();
    QVERIFY(!before.current());
    // A lock ends the ticket's flow, but the state still exists, so the ticket stays alive.
    QVERIFY(before.alive());

    const FlowTicket after(state);
    QVERIFY(after.current());
    // Hiding the screen ends the current flow just as a lock does.
    state.setShown(false);
    QVERIFY(!after.current());

    std::optional<FlowTicket> orphan;
    {
      SessionState gone;
      gone.setShown(true);
      orphan.emplace(gone);
    }
    // The ticket outlives its state. Once the state is destroyed, it reports neither current nor
    // alive.
    QVERIFY(!orphan->current());
    QVERIFY(!orphan->alive());
  }

  // The one installer: a key opened by a flow that a lock overtook never opens the vault.
  void aLockWinsOverAKeyInFlight() {
    SessionState state;
    state.setShown(true);
    const FlowTicket flow(state);
    QVERIFY(state.installRootKey(GuardedKey::random(32), flow));
    const quint64 serial = state.rootKeySerial();
    QVERIFY(state.vaultOpen());

    state.lock();
    QVERIFY(!state.vaultOpen());
    QVERIFY(!state.installRootKey(GuardedKey::random(32), flow));
    QVERIFY(!state.vaultOpen());
    // The serial grows on the lock.
    QVERIFY(state.rootKeySerial() > serial);
  }

  // Scopes end on every path; nested steps report once, when the last one ends.
  void deferLockScopesNestAndUnwind() {
    qRegisterMetaType<DeferredLock>();
    SessionState state;
    QSignalSpy ended(&state, &SessionState::deferLockEnded);
    try {
      // The outer scope is never; the inner one, which ends first, is IfInBackground.
      const DeferLockScope outer(state, DeferredLock::Never);
      {
        const DeferLockScope inner(state, DeferredLock::IfInBackground);
        QVERIFY(state.deferLock());
      }
      QVERIFY(state.deferLock());
      // No signal fires while any scope remains.
      QCOMPARE(ended.count(), 0);
      // The throw shows that the scope destructors end the count during stack unwinding.
      throw std::runtime_error("store step failed");
    } catch (const std::runtime_error&) {
    }
    QVERIFY(!state.deferLock());
    QCOMPARE(ended.count(), 1);
    // The single signal carries the outermost scope's ending, not the ending of the inner scope.
    QCOMPARE(ended.at(0).at(0).value<DeferredLock>(), DeferredLock::Never);
  }

  void pendingWritesUnwind() {
    SessionState state;
    try {
      const PendingWriteScope first(state);
      const PendingWriteScope second(state);
      // Each live scope adds one, and unwinding brings the count back to zero.
      QCOMPARE(state.pendingWrites(), 2);
      throw std::runtime_error("upload failed");
    } catch (const std::runtime_error&) {
    }
    QCOMPARE(state.pendingWrites(), 0);
  }

  // A retry of the same save sends the same request; anything else is a new write.
  void itemWritesRetryTheSameSave() {
    ItemWrites writes;
    RecordingSeal recorder;
    const ItemWrites::Seal seal = std::ref(recorder);
    const Json data{{"title", "Banco"}};
    const Json existing{{"id", "item-1"}, {"revision", 4}};

    // A new item gets revision 1 and carries its own id in the body.
    ItemWrite first = writes.prepare(data, std::nullopt, false, "k1", seal);
    QVERIFY(first.isNew);
    QCOMPARE(first.revision, std::int64_t{1});
    QVERIFY(first.body["id"] == first.id);
    const ItemWrite copy = first;
    // failed() hands the unsent write back. A later prepare with the same data, no existing item,
    // the same flag and the same key returns it unchanged.
    writes.failed(std::move(first));
    const ItemWrite retried = writes.prepare(data, std::nullopt, false, "k1", seal);
    QCOMPARE(retried.id, copy.id);
    QCOMPARE(retried.idempotencyKey, copy.idempotencyKey);
    QVERIFY(retried.body == copy.body);
    QCOMPARE(recorder.calls, 1);
    // Stored: the next save of the same data is a new item.
    QVERIFY(writes.prepare(data, std::nullopt, false, "k1", seal).id != copy.id);

    // Editing an existing item keeps its id and moves its revision from 4 to 5. The body leaves
    // out the id.
    ItemWrite edit = writes.prepare(data, existing, false, "k1", seal);
    QCOMPARE(edit.id, std::string("item-1"));
    QCOMPARE(edit.revision, std::int64_t{5});
    QVERIFY(!edit.body.contains("id"));
    const QByteArray editKey = edit.idempotencyKey;
    writes.failed(std::move(edit));
    // Other data, another flag or another vault key is another save: same item, new request.
    for (const auto& [otherData, deleted, keyId] :
         {std::tuple{Json{{"title", "Banco 2"}}, false, "k1"}, std::tuple{data, true, "k1"},
          std::tuple{data, false, "k2"}}) {
      const ItemWrite other = writes.prepare(otherData, existing, deleted, keyId, seal);
      QCOMPARE(other.id, std::string("item-1"));
      QVERIFY(other.idempotencyKey != editKey);
    }
    // The differing prepares in the loop were never handed to failed(), so the failed edit is
    // still held and the identical retry gets its key back.
    QCOMPARE(writes.prepare(data, existing, false, "k1", seal).idempotencyKey, editKey);
  }

  void aLockForgetsUnconfirmedWrites() {
    SessionState state;
    RecordingSeal recorder;
    const ItemWrites::Seal seal = std::ref(recorder);
    ItemWrite write = state.itemWrites.prepare(Json{{"title", "x"}}, std::nullopt, false, "k1", seal);
    const std::string id = write.id;
    state.itemWrites.failed(std::move(write));
    // The lock discards the held write, so the same data afterwards gets a fresh id.
    state.lock();
    QVERIFY(state.itemWrites.prepare(Json{{"title", "x"}}, std::nullopt, false, "k1", seal).id != id);
  }

  void savedRootKey_data() {
    QTest::addColumn<QByteArray>("base64");
    QTest::addColumn<bool>("valid");
    // Only a decoded length of exactly 32 bytes passes. Shorter, longer, non-Base64 and empty
    // input all raise FormatFailure.
    const QByteArray key(32, '\x07');
    QTest::newRow("32 bytes") << key.toBase64() << true;
    QTest::newRow("31 bytes") << key.left(31).toBase64() << false;
    QTest::newRow("33 bytes") << (key + 'x').toBase64() << false;
    QTest::newRow("not Base64") << QByteArray("***") << false;
    QTest::newRow("empty") << QByteArray() << false;
  }

  void savedRootKey() {
    QFETCH(QByteArray, base64);
    QFETCH(bool, valid);
    try {
      // The kd:: qualifier is needed, because the test slot's own name savedRootKey would
      // otherwise hide the free function.
      const GuardedKey key = kd::savedRootKey(base64.toStdString());
      QVERIFY(valid);
      QCOMPARE(key.size(), std::size_t{32});
    } catch (const FormatFailure& failure) {
      QVERIFY(!valid);
      QCOMPARE(failure.text(), QStringLiteral("Chave local inválida."));
    }
  }
};

QTEST_GUILESS_MAIN(SessionStateTest)
#include "tst_session_state.moc"
