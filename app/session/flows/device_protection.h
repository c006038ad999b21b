#pragma once

#include <QCoroTask>

namespace kd {

class DeviceTrust;
class SessionContext;

// How this device protects its saved access: direct entry, PIN, or PIN with the system's
// verification.
class DeviceProtection {
 public:
  DeviceProtection(SessionContext& context, DeviceTrust& trust) : m_context(context), m_trust(trust) {}

  [[nodiscard]] QCoro::Task<void> chooseProtection();

 private:
  SessionContext& m_context;
  DeviceTrust& m_trust;
};

}  // namespace kd
