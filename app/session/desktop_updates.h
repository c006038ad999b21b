#pragma once

#include <QCoroTask>
#include <functional>

#include "core/method_channel.h"

namespace kd {

class SessionContext;

// The application side of the update channel "keldora/updates": it answers the shell program's
// "prepareForUpdate" and opens the update settings dialog from the shell program's "status".
class DesktopUpdates {
 public:
  static constexpr const char* kChannelName = "keldora/updates";

  // The channel is on the messenger of the context's environment; without one (no shell program
  // around the module) it leads nowhere and every call is answered "not implemented".
  explicit DesktopUpdates(SessionContext& context);
  DesktopUpdates(const DesktopUpdates&) = delete;
  DesktopUpdates& operator=(const DesktopUpdates&) = delete;

  // Answers "prepareForUpdate" with what `prepare` says; every other method is not implemented.
  void bind(std::function<bool()> prepare) const;
  void dispose() const;
  // Reads the status and opens the update dialog over the context's screen. A failed status call
  // throws (the caller's `run` shows it).
  [[nodiscard]] QCoro::Task<void> show() const;

 private:
  SessionContext& m_context;
  MethodMessenger m_unconnected;
  MethodChannel m_channel;
};

}  // namespace kd
