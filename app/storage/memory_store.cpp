/*
 * Implements the SecureStore operations over an in-memory map. Each operation first goes through
 * enter, which counts the call, waits while its kind is held, and then raises any failure injected
 * for that operation and key. Tests steer the store through holdOn, release and failOn, and
 * inspect it with text, has, size, waiting and operations.
 */
#include "storage/memory_store.h"

#include <QCoroTimer>

#include "core/failures.h"

namespace kd {

QCoro::Task<void> MemoryStore::enter(Operation operation, QString key) {
  ++m_operations;
  // The loop polls every 5 ms on a timer, so the event loop keeps running while the test decides
  // when to release. m_waiting counts only the calls held at that moment.
  if (m_held.count(operation) > 0) {
    ++m_waiting;
    while (m_held.count(operation) > 0) {
      auto pausing = QCoro::sleepFor(std::chrono::milliseconds(5));
      co_await pausing;
    }
    --m_waiting;
  }
  // The injected failure is checked after the hold. A held call that is later released still
  // fails, and it is already counted in operations().
  const auto failure = m_failures.find({operation, key});
  if (failure != m_failures.end()) throw PlatformFailure(failure->second.code, failure->second.details);
}

QCoro::Task<std::optional<SecretBytes>> MemoryStore::read(QString key) {
  auto entering = enter(Operation::Read, key);
  co_await entering;
  const auto found = m_values.find(key);
  if (found == m_values.end()) co_return std::nullopt;
  // The caller gets a copy, so wiping it leaves the stored value intact.
  co_return found->second.copy();
}

QCoro::Task<void> MemoryStore::write(QString key, SecretBytes value) {
  auto entering = enter(Operation::Write, key);
  co_await entering;
  m_values.insert_or_assign(key, std::move(value));
  co_return;
}

QCoro::Task<void> MemoryStore::remove(QString key) {
  auto entering = enter(Operation::Remove, key);
  co_await entering;
  // Erasing a missing key does nothing, so removal fails only through an injected failure.
  m_values.erase(key);
  co_return;
}

QCoro::Task<bool> MemoryStore::contains(QString key) {
  auto entering = enter(Operation::Contains, key);
  co_await entering;
  co_return m_values.count(key) > 0;
}

void MemoryStore::failOn(Operation operation, const QString& key, const QString& code,
                         const QString& details) {
  m_failures.insert_or_assign({operation, key}, Injected{code, details});
}

std::optional<std::string> MemoryStore::text(const QString& key) const {
  const auto found = m_values.find(key);
  if (found == m_values.end()) return std::nullopt;
  // The bytes are returned as text, so tests can compare stored JSON directly.
  return std::string(found->second.view());
}

void MemoryStore::put(const QString& key, std::string_view text) {
  m_values.insert_or_assign(key, SecretBytes::fromText(text));
}

}  // namespace kd
