#pragma once

#include <QString>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "storage/secure_store.h"

namespace kd {

// An in-memory SecureStore for tests. It can be told to fail an operation on a key the way the
// platform's store does, and lets the test look at and change what is stored.
class MemoryStore : public SecureStore {
 public:
  enum class Operation { Read, Write, Remove, Contains };

  [[nodiscard]] QCoro::Task<std::optional<SecretBytes>> read(QString key) override;
  [[nodiscard]] QCoro::Task<void> write(QString key, SecretBytes value) override;
  [[nodiscard]] QCoro::Task<void> remove(QString key) override;
  [[nodiscard]] QCoro::Task<bool> contains(QString key) override;

  // Every later `operation` on `key` raises PlatformFailure(code, details) until cleared.
  void failOn(Operation operation, const QString& key, const QString& code, const QString& details);
  void clearFailures() { m_failures.clear(); }
  // Every later `operation` waits, without blocking the event loop, until released.
  void holdOn(Operation operation) { m_held.insert(operation); }
  void release() { m_held.clear(); }
  // Operations waiting on a hold at this moment.
  int waiting() const { return m_waiting; }

  // What is stored under `key`, as text, or none.
  std::optional<std::string> text(const QString& key) const;
  void put(const QString& key, std::string_view text);
  bool has(const QString& key) const { return m_values.count(key) > 0; }
  std::size_t size() const { return m_values.size(); }
  // Number of operations asked of the store so far, failed ones included.
  int operations() const { return m_operations; }

 private:
  struct Injected {
    QString code;
    QString details;
  };
  [[nodiscard]] QCoro::Task<void> enter(Operation operation, QString key);

  std::map<QString, SecretBytes> m_values;
  std::map<std::pair<Operation, QString>, Injected> m_failures;
  std::set<Operation> m_held;
  int m_waiting = 0;
  int m_operations = 0;
};

}  // namespace kd
