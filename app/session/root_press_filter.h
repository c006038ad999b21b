#pragma once

#include <QObject>

namespace kd {

class VaultScreenState;

// Sees every pointer press on the window before the control under it does, and calls `touch`
// for presses on the root screen itself (none while a dialog or pushed screen is above it).
class RootPressFilter : public QObject {
  Q_OBJECT
 public:
  explicit RootPressFilter(VaultScreenState& state, QObject* parent = nullptr);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  VaultScreenState& m_state;
};

}  // namespace kd
