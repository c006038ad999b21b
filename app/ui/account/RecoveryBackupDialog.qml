import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Keldora

// Shows the vault's recovery text as selectable text (RecoveryBackupDialogModel).
KdDialog {
    id: dialog

    required property RecoveryBackupDialogModel dialogModel

    objectName: "recoveryBackupDialog"
    title: "Backup de recuperação"
    // Wide enough for the 44-character recovery text on one line.
    width: 500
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
            // The text reads as one block, kept apart from the explanation above.
            topPadding: 12
            bottomPadding: 12
            leftPadding: 12
            rightPadding: 12
            text: dialog.dialogModel.recoveryText
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.WrapAnywhere
            color: Theme.text
            font.family: "monospace"
            font.pixelSize: 15
            Accessible.name: "Chave de recuperação"
            Layout.fillWidth: true

            Rectangle {
                anchors.fill: parent
                z: -1
                radius: 8
                color: Theme.surface
                border.width: 1
                border.color: Theme.outline
            }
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
