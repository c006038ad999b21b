#pragma once

#include <QString>
#include <QTemporaryDir>

#include "session/vault_screen_state.h"

namespace kd::test {

// An environment for controllers that never reach the service or the platform's store: a
// closed loopback port, the given directory, in-memory secure stores.
SessionEnvironment offlineSessionEnvironment(const QString& directory);

}  // namespace kd::test
