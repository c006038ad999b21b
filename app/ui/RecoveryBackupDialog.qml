import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Keldora

// Shows the vault's recovery text as selectable text (RecoveryBackupDialogModel).
KdDialog {
    id: dialog

    required property var dialogModel

    objectName: "recoveryBackupDialog"
    title: "Backup de recuperação"
    width: 440
    padding: 24
    topPadding: 8

    contentItem: ColumnLayout {
        spacing: 14
        Label {
            text: "Guarde em um local seguro para recuperar seu cofre se perder todos os aparelhos autorizados."
            wrapMode: Text.WordWrap
            color: Theme.mutedText
            lineHeight: 1.3
            Layout.fillWidth: true
        }
        TextEdit {
            objectName: "recoveryBackupText"
            text: dialog.dialogModel.recoveryText
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.WrapAnywhere
            color: Theme.text
            font.family: "monospace"
            font.pixelSize: 15
            Accessible.name: "Chave de recuperação"
            Layout.fillWidth: true
        }
    }

    footer: RowLayout {
        Item {
            Layout.fillWidth: true
        }
        Button {
            objectName: "recoveryBackupDone"
            text: "Concluir"
            highlighted: true
            Layout.rightMargin: 16
            Layout.bottomMargin: 12
            onClicked: dialog.dialogModel.finish(true)
        }
    }
}
