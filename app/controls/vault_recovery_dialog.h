#pragma once

#include <QtQml/qqmlregistration.h>
#include <QString>

#include "core/secret_bytes.h"
#include "dialog_model.h"

namespace kd {

// Asks for the recovery key or, when the vault has a vault password, for that password. On
// submit the trimmed text is kept in `secret` (a zeroed buffer, taken by the caller) and the
// dialog closes with {"recovery": mode}; closing it otherwise answers nothing.
class VaultRecoveryDialogModel : public kd::DialogModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("created by the vault recovery step")
  Q_PROPERTY(bool passwordModeAllowed READ passwordModeAllowed CONSTANT)
  Q_PROPERTY(bool recoveryMode READ recoveryMode NOTIFY recoveryModeChanged)
  Q_PROPERTY(QString fieldLabel READ fieldLabel NOTIFY recoveryModeChanged)
  Q_PROPERTY(QString switchLabel READ switchLabel NOTIFY recoveryModeChanged)

 public:
  explicit VaultRecoveryDialogModel(bool passwordModeAllowed, QObject* parent = nullptr);

  bool passwordModeAllowed() const { return m_passwordModeAllowed; }
  bool recoveryMode() const { return m_recoveryMode; }
  QString fieldLabel() const;
  QString switchLabel() const;

  // Inverts the mode (only where the password mode is allowed); the view empties its field.
  Q_INVOKABLE void switchMode();
  // Takes the field's text: blank does nothing; otherwise closes with the trimmed secret.
  Q_INVOKABLE bool submit(const QString& fieldText);

  SecretBytes takeSecret() { return std::move(m_secret); }

 signals:
  void recoveryModeChanged();

 private:
  bool m_passwordModeAllowed;
  bool m_recoveryMode = true;
  SecretBytes m_secret;
};

}  // namespace kd
