#pragma once

#include <QCoroTask>

namespace kd {

class DevicesDialogModel;
class SessionContext;

// The approving side of pairing and login approval: the devices dialog lists the requests of the
// person's other devices and seals the vault key to the one approved.
class DeviceApprovals {
 public:
  explicit DeviceApprovals(SessionContext& context) : m_context(context) {}

  // Lists the pending requests, then shows the dialog until it closes.
  [[nodiscard]] QCoro::Task<void> devices();
  // Approves the pending request at `index` and closes the dialog.
  [[nodiscard]] QCoro::Task<void> approve(int index, DevicesDialogModel* dialog);

 private:
  SessionContext& m_context;
};

}  // namespace kd
