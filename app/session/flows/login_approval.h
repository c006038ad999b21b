#pragma once

#include <QCoroTask>
#include <QString>

namespace kd {

class DeviceTrust;
class SessionContext;
class SessionState;
class SignIn;
class VaultSync;

// Login approval: a signed-out device asks, with the e-mail typed, to be signed in by a device of
// the person whose vault is open; the approval carries the sign-in and, sealed, the vault key.
class LoginApproval {
 public:
  LoginApproval(SessionContext& context, SignIn& signIn, DeviceTrust& trust, VaultSync& vaultSync);

  // The first press asks; every later press checks once whether the approval was given.
  [[nodiscard]] QCoro::Task<void> loginByDevice();
  // "Cancelar solicitação": the request is left here, the notice cleared.
  void abandon();

 private:
  [[nodiscard]] QCoro::Task<void> requestApproval();
  [[nodiscard]] QCoro::Task<void> receiveApproval();

  SessionContext& m_context;
  SessionState& m_session;
  SignIn& m_signIn;
  DeviceTrust& m_trust;
  VaultSync& m_vaultSync;
};

}  // namespace kd
