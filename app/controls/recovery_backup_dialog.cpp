/*
 * Builds the recovery backup dialog on its QML page, holding the recovery text it shows.
 */
#include "recovery_backup_dialog.h"

namespace kd {

RecoveryBackupDialogModel::RecoveryBackupDialogModel(QString recoveryText, QObject* parent)
    : DialogModel(QUrl(QStringLiteral("qrc:/Keldora/RecoveryBackupDialog.qml")), true, parent),
      m_recoveryText(std::move(recoveryText)) {}

}  // namespace kd
