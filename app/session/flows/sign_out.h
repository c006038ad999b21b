#pragma once

#include <QCoroTask>

namespace kd {

class SessionContext;

// Leaving the account on this device.
class SignOut {
 public:
  explicit SignOut(SessionContext& context) : m_context(context) {}

  // Asks for confirmation, then wipes this device's data of the account and signs out.
  [[nodiscard]] QCoro::Task<void> signOut();
  // Forgets the account on this device: the saved access, the offline copy and the marker, the
  // session's account fields; then tells the service, within 5 seconds, if a token was held.
  [[nodiscard]] QCoro::Task<void> forgetAccountOnDevice();

 private:
  SessionContext& m_context;
};

}  // namespace kd
