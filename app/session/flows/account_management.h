#pragma once

#include <QCoroTask>
#include <QString>

namespace kd {

class SessionContext;

// The account-level flows that leave the vault's keys alone: deleting the account, and asking
// for a link to choose a new sign-in password.
class AccountManagement {
 public:
  explicit AccountManagement(SessionContext& context) : m_context(context) {}

  // The deletion page over the main screen, unless offline; completes when the page closes.
  [[nodiscard]] QCoro::Task<void> showAccountDeletion();
  // Once the service deleted the account: the session ends, this device forgets the account
  // (saved access, device marker, and the offline copy when it is this account's) and the notice
  // says so, with a request to remove the app's data when a local step failed.
  [[nodiscard]] QCoro::Task<void> afterDeletion();
  // The recovery dialog, starting from the sign-in form's e-mail; completes when it closes.
  [[nodiscard]] QCoro::Task<void> showAccountRecovery();
  // Asks the service to e-mail a recovery link to this address.
  [[nodiscard]] QCoro::Task<void> requestRecovery(QString email);

 private:
  SessionContext& m_context;
};

}  // namespace kd
