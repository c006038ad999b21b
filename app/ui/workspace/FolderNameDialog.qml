import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Keldora

// Asks for a folder's, a shared vault's or a collection's name (FolderNameDialogModel), with the
// "Pasta compartilhada" choice where it is offered. Enter confirms; "Cancelar" and Escape close it
// without a result.
KdDialog {
    id: dialog

    required property FolderNameDialogModel dialogModel
    readonly property var hostWindow: parent && parent.Window.window ? parent.Window : null

    function confirm() {
        dialogModel.confirm(nameField.text, sharedBox.checked);
    }

    objectName: "folderNameDialog"
    title: dialogModel.title
    focus: true
    width: Math.min(420, (hostWindow ? hostWindow.width : 420) - 32)
    padding: 24
    topPadding: 8

    onOpened: nameField.forceActiveFocus()

    contentItem: ColumnLayout {
        spacing: 4

        Label {
            Layout.fillWidth: true
            Layout.topMargin: 4
            text: dialog.dialogModel.fieldLabel
            font.pixelSize: 12
            color: Theme.mutedText
        }

        TextField {
            id: nameField
            objectName: "folderNameField"
            Layout.fillWidth: true
            text: dialog.dialogModel.initialName
            placeholderText: dialog.dialogModel.fieldLabel
            maximumLength: dialog.dialogModel.maxLength
            focus: true
            selectByMouse: true
            Accessible.name: dialog.dialogModel.fieldLabel
            onAccepted: dialog.confirm()
        }

        CheckBox {
            id: sharedBox
            objectName: "folderSharedChoice"
            visible: dialog.dialogModel.offerSharedChoice
            Layout.fillWidth: true
            Layout.topMargin: 8
            spacing: 12
            text: "Pasta compartilhada"
            Accessible.name: text
            Accessible.description: "Convide pessoas depois."
            contentItem: ColumnLayout {
                spacing: 0
                Label {
                    Layout.leftMargin: sharedBox.indicator.width + sharedBox.spacing
                    text: sharedBox.text
                    color: Theme.text
                }
                Label {
                    Layout.leftMargin: sharedBox.indicator.width + sharedBox.spacing
                    text: "Convide pessoas depois."
                    font.pixelSize: 12
                    color: Theme.mutedText
                }
            }
        }
    }

    footer: RowLayout {
        spacing: 8
        Item {
            Layout.fillWidth: true
        }
        Button {
            objectName: "folderNameCancel"
            text: "Cancelar"
            flat: true
            font.capitalization: Font.MixedCase
            Accessible.name: text
            Layout.bottomMargin: 12
            onClicked: dialog.dialogModel.cancel()
        }
        Button {
            id: confirmButton
            objectName: "folderNameConfirm"
            text: dialog.dialogModel.confirmLabel
            highlighted: true
            font.capitalization: Font.MixedCase
            Accessible.name: text
            // Dark text on the bright green reads better than white.
            contentItem: Label {
                text: confirmButton.text
                font: confirmButton.font
                color: Theme.background
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            Layout.rightMargin: 16
            Layout.bottomMargin: 12
            onClicked: dialog.confirm()
        }
    }
}
