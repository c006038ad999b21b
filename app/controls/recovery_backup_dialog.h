#pragma once

#include <QtQml/qqmlregistration.h>
#include <QString>

#include "dialog_model.h"

namespace kd {

// Shows the vault's recovery text so the person can keep a copy; "Concluir" closes it.
class RecoveryBackupDialogModel : public kd::DialogModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("created by the recovery backup card")
  Q_PROPERTY(QString recoveryText READ recoveryText CONSTANT)

 public:
  explicit RecoveryBackupDialogModel(QString recoveryText, QObject* parent = nullptr);

  const QString& recoveryText() const { return m_recoveryText; }

 private:
  QString m_recoveryText;
};

}  // namespace kd
