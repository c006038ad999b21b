import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Keldora

// Asks for a link to choose a new sign-in password (AccountRecoveryDialogModel): the account's
// e-mail, then only the confirmation once sent. "Cancelar", "Concluir" and Escape close it, never
// while sending.
KdDialog {
    id: dialog

    required property AccountRecoveryDialogModel dialogModel
    readonly property bool sending: dialogModel.sending
    readonly property bool sent: dialogModel.sent

    function send() {
        dialogModel.send(emailField.text);
    }

    objectName: "accountRecoveryDialog"
    title: "Recuperar senha da conta"
    width: 420
    padding: 24
    topPadding: 8
    closePolicy: Popup.NoAutoClose
    focus: true

    onOpened: emailField.input.forceActiveFocus()
    // Once sent, "Concluir" is all that is left.
    onSentChanged: {
        if (sent)
            closeButton.forceActiveFocus();
    }

    Shortcut {
        sequence: "Escape"
        enabled: dialog.opened && !dialog.sending
        onActivated: dialog.dialogModel.close()
    }

    contentItem: ColumnLayout {
        spacing: 0

        Label {
            objectName: "accountRecoveryIntro"
            visible: !dialog.sent
            text: "Informe o e-mail da conta. A recuperação preserva o conteúdo cifrado. Para abrir um cofre em outro aparelho, você precisará de um dispositivo autorizado ou do backup de recuperação."
            wrapMode: Text.WordWrap
            color: Theme.mutedText
            lineHeight: 1.3
            Layout.fillWidth: true
            Layout.bottomMargin: 16
        }

        KdTextField {
            id: emailField
            objectName: "accountRecoveryEmail"
            visible: !dialog.sent
            label: "E-mail da conta"
            text: dialog.dialogModel.initialEmail
            enabled: !dialog.sending
            input.inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
            Layout.bottomMargin: 0
            onAccepted: dialog.send()
        }

        Label {
            objectName: "accountRecoverySent"
            visible: dialog.sent
            text: "Se a conta estiver ativa, um link será enviado aos e-mails autorizados. Abra o link para criar uma nova senha de entrada. Ele vale 30 minutos. Confira também o spam."
            wrapMode: Text.WordWrap
            lineHeight: 1.3
            Layout.fillWidth: true
        }

        Label {
            objectName: "accountRecoveryError"
            Layout.fillWidth: true
            Layout.topMargin: 8
            visible: text !== ""
            wrapMode: Text.WordWrap
            color: Theme.error
            text: dialog.dialogModel.errorText
        }

        ProgressBar {
            visible: dialog.sending
            indeterminate: true
            Layout.fillWidth: true
            Layout.topMargin: 12
        }
    }

    footer: RowLayout {
        spacing: 8
        Item {
            Layout.fillWidth: true
        }
        Button {
            id: closeButton
            objectName: "accountRecoveryClose"
            enabled: !dialog.sending
            text: dialog.sent ? "Concluir" : "Cancelar"
            flat: !dialog.sent
            highlighted: dialog.sent
            Layout.rightMargin: dialog.sent ? 16 : 0
            Layout.bottomMargin: 12
            onClicked: dialog.dialogModel.close()
        }
        Button {
            objectName: "accountRecoverySend"
            visible: !dialog.sent
            enabled: !dialog.sending
            text: dialog.sending ? "Enviando…" : "Enviar recuperação"
            highlighted: true
            Layout.rightMargin: 16
            Layout.bottomMargin: 12
            onClicked: dialog.send()
        }
    }
}
