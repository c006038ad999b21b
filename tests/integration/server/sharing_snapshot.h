#pragma once

#include <QString>

#include "test_server.h"

namespace kd::test {

// Every row of the tables sharing reads or writes (personal items included), read straight from
// the service's database: two equal snapshots mean that nothing was stored in between.
QString sharingSnapshot(const TestServer& server);

}  // namespace kd::test
