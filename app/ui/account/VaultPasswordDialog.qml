import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Keldora

// Sets a new vault password (VaultPasswordDialogModel): two masked fields checked when saving, a
// progress bar while the save runs, then the result. Escape and "Cancelar" close it, never while
// saving; a press outside never does. The fields are emptied once a save starts and when the
// dialog goes away.
KdDialog {
    id: dialog

    required property VaultPasswordDialogModel dialogModel
    readonly property bool saving: dialogModel.saving
    readonly property bool done: dialogModel.done

    function save() {
        if (dialogModel.save(passwordField.text, confirmationField.text))
            emptyFields();
    }

    function emptyFields() {
        passwordField.input.clear();
        confirmationField.input.clear();
    }

    objectName: "vaultPasswordDialog"
    title: done ? "Senha do cofre atualizada" : "Senha do cofre"
    width: 440
    padding: 24
    topPadding: 8
    closePolicy: Popup.NoAutoClose
    focus: true

    Component.onDestruction: emptyFields()
    onOpened: passwordField.input.forceActiveFocus()
    onClosed: emptyFields()

    Shortcut {
        sequence: "Escape"
        enabled: dialog.opened && !dialog.saving
        onActivated: dialog.dialogModel.cancel()
    }

    // A field's note, or its check's message in the error colour.
    component FieldNote: Label {
        property string note
        property string message
        Layout.fillWidth: true
        Layout.topMargin: 4
        Layout.bottomMargin: 10
        visible: text !== ""
        wrapMode: Text.WordWrap
        font.pixelSize: 12
        color: message !== "" ? Theme.error : Theme.mutedText
        text: message !== "" ? message : note
    }

    contentItem: ColumnLayout {
        spacing: 0

        ColumnLayout {
            objectName: "vaultPasswordEditing"
            visible: !dialog.done
            Layout.fillWidth: true
            spacing: 0

            Label {
                text: "Esqueceu a senha original? Este dispositivo pode definir outra. Ao salvar, confirme seu PIN ou o desbloqueio do aparelho. Sua sessão precisa estar válida e conectada."
                wrapMode: Text.WordWrap
                color: Theme.mutedText
                lineHeight: 1.3
                Layout.fillWidth: true
                Layout.bottomMargin: 16
            }

            KdTextField {
                id: passwordField
                objectName: "vaultPasswordNew"
                label: "Nova senha do cofre"
                secret: true
                enabled: !dialog.saving
                input.maximumLength: 256
                Layout.bottomMargin: 0
                KeyNavigation.tab: confirmationField.input
            }
            FieldNote {
                objectName: "vaultPasswordNewNote"
                note: "Pelo menos 14 caracteres"
                message: dialog.dialogModel.passwordMessage
            }

            KdTextField {
                id: confirmationField
                objectName: "vaultPasswordConfirmation"
                label: "Confirme a nova senha"
                secret: true
                enabled: !dialog.saving
                input.maximumLength: 256
                Layout.bottomMargin: 0
            }
            FieldNote {
                objectName: "vaultPasswordConfirmationNote"
                message: dialog.dialogModel.confirmationMessage
            }

            Label {
                objectName: "vaultPasswordError"
                Layout.fillWidth: true
                Layout.topMargin: 4
                visible: text !== ""
                wrapMode: Text.WordWrap
                color: Theme.error
                text: dialog.dialogModel.errorText
            }

            ProgressBar {
                objectName: "vaultPasswordProgress"
                visible: dialog.saving
                indeterminate: true
                Layout.fillWidth: true
                Layout.topMargin: 12
            }
        }

        ColumnLayout {
            objectName: "vaultPasswordDone"
            visible: dialog.done
            Layout.fillWidth: true
            spacing: 14

            Label {
                text: "A senha de entrada, o PIN, os itens e o backup de recuperação foram preservados."
                wrapMode: Text.WordWrap
                color: Theme.mutedText
                lineHeight: 1.3
                Layout.fillWidth: true
            }
            Label {
                objectName: "vaultPasswordResult"
                text: dialog.dialogModel.resultText
                wrapMode: Text.WordWrap
                lineHeight: 1.3
                Layout.fillWidth: true
            }
            Label {
                text: "Sincronize os outros aparelhos para atualizar a cópia offline. Exportações e cópias antigas ainda usam a senha anterior."
                wrapMode: Text.WordWrap
                color: Theme.mutedText
                lineHeight: 1.3
                Layout.fillWidth: true
            }
        }
    }

    footer: RowLayout {
        spacing: 8
        Item {
            Layout.fillWidth: true
        }
        Button {
            objectName: "vaultPasswordCancel"
            visible: !dialog.done
            enabled: !dialog.saving
            text: "Cancelar"
            flat: true
            Layout.bottomMargin: 12
            onClicked: dialog.dialogModel.cancel()
        }
        Button {
            objectName: "vaultPasswordSave"
            visible: !dialog.done
            enabled: !dialog.saving
            text: "Confirmar e salvar"
            highlighted: true
            Layout.rightMargin: 16
            Layout.bottomMargin: 12
            onClicked: dialog.save()
        }
        Button {
            objectName: "vaultPasswordConclude"
            visible: dialog.done
            text: "Concluir"
            highlighted: true
            Layout.rightMargin: 16
            Layout.bottomMargin: 12
            onClicked: dialog.dialogModel.conclude()
        }
    }
}
