import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Keldora

// "Atualizações do Keldora" (UpdateDialogModel): the version, the switch of automatic checks and
// "Verificar agora". The switch and the check are disabled while a call runs; "Fechar" and Escape
// always close it.
KdDialog {
    id: dialog

    required property UpdateDialogModel dialogModel
    readonly property UpdateDialogModel updates: dialogModel

    objectName: "updateDialog"
    title: "Atualizações do Keldora"
    width: 420 + leftPadding + rightPadding
    padding: 24
    topPadding: 8
    focus: true

    onOpened: checkButton.forceActiveFocus()

    contentItem: ColumnLayout {
        spacing: 0

        Label {
            objectName: "updateVersion"
            text: dialog.updates.versionText
            color: Theme.mutedText
            Layout.fillWidth: true
            Layout.bottomMargin: 16
        }

        RowLayout {
            spacing: 12
            Layout.fillWidth: true

            ColumnLayout {
                spacing: 4
                Layout.fillWidth: true
                Label {
                    text: dialog.updates.automaticTitle
                    font.weight: Font.DemiBold
                    wrapMode: Text.WordWrap
                    Layout.fillWidth: true
                }
                Label {
                    text: dialog.updates.automaticDescription
                    color: Theme.mutedText
                    font.pixelSize: 12
                    lineHeight: 1.3
                    wrapMode: Text.WordWrap
                    Layout.fillWidth: true
                }
            }
            Switch {
                id: automaticSwitch
                objectName: "updateAutomatic"
                checked: dialog.updates.automatic
                enabled: !dialog.updates.busy
                Accessible.name: dialog.updates.automaticTitle
                // The switch shows the saved choice: it moves back until the library has it.
                onToggled: {
                    dialog.updates.setAutomatic(checked);
                    checked = Qt.binding(() => dialog.updates.automatic);
                }
            }
        }

        Label {
            objectName: "updateError"
            visible: text !== ""
            text: dialog.updates.errorText
            color: Theme.error
            wrapMode: Text.WordWrap
            Layout.fillWidth: true
            Layout.topMargin: 12
        }

        Label {
            text: "As atualizações preservam seu acesso salvo e a cópia offline do cofre."
            color: Theme.mutedText
            font.pixelSize: 12
            wrapMode: Text.WordWrap
            Layout.fillWidth: true
            Layout.topMargin: 16
        }
    }

    footer: RowLayout {
        spacing: 8
        Item {
            Layout.fillWidth: true
        }
        Button {
            objectName: "updateClose"
            text: "Fechar"
            flat: true
            Layout.bottomMargin: 12
            onClicked: dialog.updates.dismiss()
        }
        Button {
            id: checkButton
            objectName: "updateCheck"
            text: "Verificar agora"
            highlighted: true
            enabled: !dialog.updates.busy
            Layout.rightMargin: 16
            Layout.bottomMargin: 12
            onClicked: dialog.updates.checkNow()
            Keys.onReturnPressed: dialog.updates.checkNow()
            Keys.onEnterPressed: dialog.updates.checkNow()
        }
    }
}
