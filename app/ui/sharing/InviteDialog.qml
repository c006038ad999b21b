import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Keldora

// "Convidar pessoa" (InviteDialogModel): an e-mail address and a permission for the collection
// named at the top. Enter sends it; "Cancelar" and Escape close it without a result.
KdDialog {
    id: dialog

    required property InviteDialogModel dialogModel
    readonly property KdTheme theme: KdTheme {
        workspace: true
    }

    function send() {
        dialogModel.send(emailField.text, permissionBox.currentValue);
    }

    objectName: "inviteDialog"
    title: "Convidar pessoa"
    width: Math.min(440, (parent && parent.Window.window ? parent.Window.width : 440) - 48)
    padding: 24
    topPadding: 8
    font: theme.font
    focus: true
    onOpened: emailField.input.forceActiveFocus()

    // Enter on the drop-down sends, unless it picks a choice in the open list.
    function sendFromPermission(event: KeyEvent) {
        if (permissionBox.popup.visible)
            event.accepted = false;
        else
            send();
    }

    contentItem: ColumnLayout {
        spacing: 6

        Label {
            objectName: "inviteCollection"
            text: dialog.dialogModel.collectionTitle
            textFormat: Text.PlainText
            font.pixelSize: 15
            font.weight: Font.Bold
            color: dialog.theme.accent
            wrapMode: Text.Wrap
            Layout.fillWidth: true
            Layout.bottomMargin: 8
        }
        KdTextField {
            id: emailField
            objectName: "inviteEmail"
            label: "E-mail da pessoa"
            onAccepted: dialog.send()
        }
        // An e-mail keyboard, still without suggestions or automatic capitals.
        Binding {
            target: emailField.input
            property: "inputMethodHints"
            value: Qt.ImhEmailCharactersOnly | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
        }
        Label {
            text: "Permissão"
            font.pixelSize: 11
            color: Theme.mutedText
            Layout.fillWidth: true
        }
        ComboBox {
            id: permissionBox
            objectName: "invitePermission"
            model: dialog.dialogModel.permissions
            textRole: "label"
            valueRole: "value"
            currentIndex: 0
            Accessible.name: "Permissão"
            Layout.fillWidth: true
            Keys.onReturnPressed: event => dialog.sendFromPermission(event)
            Keys.onEnterPressed: event => dialog.sendFromPermission(event)
        }
    }

    footer: RowLayout {
        spacing: 8

        Item {
            Layout.fillWidth: true
        }
        DialogButton {
            objectName: "inviteCancel"
            kind: "text"
            minimumHeight: dialog.theme.buttonMinHeight
            text: "Cancelar"
            Layout.bottomMargin: 12
            onClicked: dialog.dialogModel.cancel()
        }
        DialogButton {
            objectName: "inviteSend"
            minimumHeight: dialog.theme.buttonMinHeight
            text: "Enviar convite"
            Layout.rightMargin: 16
            Layout.bottomMargin: 12
            onClicked: dialog.send()
        }
    }
}
