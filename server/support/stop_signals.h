#pragma once

namespace kd::server {

// SIGINT and SIGTERM end the event loop (QCoreApplication::quit) instead of the process, so the
// service stops between requests and closes its database cleanly.
void quitOnStopSignals();

}  // namespace kd::server
