/*
 * Builds a session environment aimed at a closed loopback port with no certificate path, the given
 * directory, in-memory stores, and a page opener that always reports failure.
 */
#include "offline_session.h"

#include "storage/memory_store.h"

namespace kd::test {

SessionEnvironment offlineSessionEnvironment(const QString& directory) {
  return SessionEnvironment{ApiClientSettings{QStringLiteral("https://127.0.0.1:9/api/v1"), QString()},
                            directory,
                            [] {
                              // Each call yields new empty stores.
                              return DeviceAccess::Stores{std::make_unique<MemoryStore>(),
                                                          std::make_unique<MemoryStore>(), noProtectedStore};
                            },
                            QString(),
                            [](const QUrl&) { return false; },
                            nullptr};
}

}  // namespace kd::test
