/*
 * Tests GuardedKey, whose bytes are reachable only inside the spans handed to read and write
 * callbacks. The slots check copying, random fill, comparison by sameBytes, moves and dispose.
 * They also check that reads may nest while a write inside a read throws TypeFailure. The last
 * slot forks children to show that the bytes can be touched inside a read scope and that touching
 * them outside one kills the process. Slot order matters: the first must run before anything
 * initialises libsodium.
 */
#include <sys/wait.h>

#include <unistd.h>
#include <csignal>

#include <QtTest>

#include "core/failures.h"
#include "crypto/guarded_key.h"

using namespace kd;

namespace {

// Copies the bytes out while the scope is open, since the span is only usable inside it.
std::vector<unsigned char> contents(const GuardedKey& key) {
  return key.read(
      [](std::span<const unsigned char> bytes) { return std::vector(bytes.begin(), bytes.end()); });
}

// Runs `touch` in a child process and tells whether it ended normally.
template <typename Touch>
bool childSurvives(Touch touch) {
  // The child gets a copy of the parent's memory, page protections included, so the same address
  // behaves as in the parent.
  const pid_t child = fork();
  if (child == 0) {
    // Die plainly on a fault, without the test framework's crash report.
    signal(SIGSEGV, SIG_DFL);
    signal(SIGBUS, SIG_DFL);
    touch();
    // _exit leaves the child without running exit handlers or test teardown, so only the parent
    // reports results.
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  // A child killed by a signal is not WIFEXITED, so any fault counts as not surviving.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

class GuardedKeyTest : public QObject {
  Q_OBJECT

 private slots:
  // Runs first: nothing in this process has initialised libsodium yet, and guarded allocation
  // must not depend on the caller having done so.
  void usableBeforeLibsodiumIsInitialised() {
    const GuardedKey key = GuardedKey::random(32);
    QCOMPARE(key.size(), 32u);
  }

  void holdsCopiedBytes() {
    const std::vector<unsigned char> bytes{1, 2, 3, 250};
    const GuardedKey key = GuardedKey::copyOf(bytes);
    QVERIFY(key.holdsKey());
    QCOMPARE(key.size(), 4u);
    QCOMPARE(contents(key), bytes);
    // A key built from a size alone holds that many zero bytes.
    QCOMPARE(contents(GuardedKey(3)), std::vector<unsigned char>(3, 0));
  }

  void randomKeysDiffer() {
    const GuardedKey first = GuardedKey::random(32);
    const GuardedKey second = GuardedKey::random(32);
    QCOMPARE(first.size(), 32u);
    QVERIFY(!first.sameBytes(second));
    QVERIFY(first.sameBytes(first));
  }

  void copyIsIndependentAndEqual() {
    GuardedKey original = GuardedKey::random(32);
    GuardedKey copy = original.copy();
    QVERIFY(copy.sameBytes(original));
    original.write([](std::span<unsigned char> bytes) { bytes[0] ^= 0x01; });
    QVERIFY(!copy.sameBytes(original));
    // The copy keeps its 32 bytes after the original is disposed, so it owns separate storage.
    original.dispose();
    QCOMPARE(copy.size(), 32u);
  }

  void keysOfOtherLengthsAreNotEqual() {
    const std::vector<unsigned char> bytes(32, 7);
    const GuardedKey full = GuardedKey::copyOf(bytes);
    // An equal 31-byte prefix must still compare unequal when the lengths differ.
    const GuardedKey shorter = GuardedKey::copyOf(std::span(bytes).first(31));
    QVERIFY(!full.sameBytes(shorter));
  }

  void moveLeavesNothingBehind() {
    GuardedKey source = GuardedKey::random(32);
    const auto bytes = contents(source);
    GuardedKey target(std::move(source));
    // The moved-from object is inspected on purpose: it must hold no key and report size 0.
    QVERIFY(!source.holdsKey());
    QCOMPARE(source.size(), 0u);
    QCOMPARE(contents(target), bytes);

    // Move assignment onto a key that already holds 16 bytes must end with the 32 moved bytes.
    GuardedKey assigned = GuardedKey::random(16);
    assigned = std::move(target);
    QVERIFY(!target.holdsKey());
    QCOMPARE(contents(assigned), bytes);
  }

  void disposingTwiceIsHarmless() {
    GuardedKey key = GuardedKey::random(32);
    key.dispose();
    // A second dispose, and dispose on a default-constructed key, must return quietly.
    key.dispose();
    QVERIFY(!key.holdsKey());
    QCOMPARE(key.size(), 0u);
    GuardedKey empty;
    empty.dispose();
  }

  void disposedKeyCannotBeUsed() {
    GuardedKey key = GuardedKey::random(32);
    key.dispose();
    QVERIFY_THROWS_EXCEPTION(TypeFailure, key.read([](std::span<const unsigned char>) { return 0; }));
    QVERIFY_THROWS_EXCEPTION(TypeFailure, key.write([](std::span<unsigned char>) { return 0; }));
    QVERIFY_THROWS_EXCEPTION(TypeFailure, key.copy());
  }

  void nestedReadsKeepTheKeyReadable() {
    const GuardedKey key = GuardedKey::copyOf(std::vector<unsigned char>{9, 8, 7});
    const int sum = key.read([&](std::span<const unsigned char> outer) {
      const int inner = key.read([](std::span<const unsigned char> bytes) { return int(bytes[0]); });
      // The outer span is read after the inner scope closed: 9 + 8 + 7 = 24.
      return inner + outer[1] + outer[2];  // still readable after the inner scope ended
    });
    QCOMPARE(sum, 24);
  }

  void cannotWriteWhileReading() {
    GuardedKey key = GuardedKey::random(8);
    QVERIFY_THROWS_EXCEPTION(TypeFailure, key.read([&](std::span<const unsigned char>) {
      return key.write([](std::span<unsigned char>) { return 0; });
    }));
    // The failed write left the key usable.
    QCOMPARE(key.copy().size(), 8u);
  }

  // Outside a scope the pages are no-access: touching them ends the process.
  void memoryIsInaccessibleOutsideAScope() {
    const GuardedKey key = GuardedKey::copyOf(std::vector<unsigned char>{42});
    // volatile keeps the compiler from dropping or reordering the reads through this pointer, so
    // each touch really reaches the page.
    const volatile unsigned char* leaked = nullptr;
    const int inside = key.read([&](std::span<const unsigned char> bytes) {
      leaked = bytes.data();
      return int(*leaked);
    });
    QCOMPARE(inside, 42);
    // Within a new read scope the saved address works again, which requires the bytes to stay at
    // the same address across scopes.
    QVERIFY(childSurvives([&] { (void)key.read([&](auto) { return *leaked; }); }));
    // With no scope open, the same read must end the child by a signal.
    QVERIFY(!childSurvives([&] { (void)*leaked; }));
  }
};

QTEST_GUILESS_MAIN(GuardedKeyTest)
#include "tst_guarded_key.moc"
