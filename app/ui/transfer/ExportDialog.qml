import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Dialogs
import QtQuick.Layouts
import Keldora

// "Exportar cofre" (ExportDialogModel): the format, where to save, the export password typed
// twice and the proof that it is the person (the vault password, the PIN asked on "Exportar", or
// a confirmation); the plain CSV asks once more before anything is written. Escape and
// "Cancelar" close it, never while writing; a press outside never does. The password fields are
// emptied once a submit passes and when the dialog goes away.
KdDialog {
    id: dialog

    required property ExportDialogModel dialogModel
    readonly property string step: dialogModel.step
    readonly property bool encrypted: dialogModel.format === "encrypted"

    function emptyFields() {
        passwordField.input.clear();
        confirmationField.input.clear();
        vaultPasswordField.input.clear();
    }

    function submit() {
        if (dialogModel.submit(passwordField.text, confirmationField.text, vaultPasswordField.text))
            emptyFields();
    }

    objectName: "exportDialog"
    title: step === "confirm" ? dialogModel.confirmTitle : (step === "done" ? "Exportação concluída" : "Exportar cofre")
    width: Math.min(520, (parent && parent.Window.window ? parent.Window.width : 520) - 48)
    padding: 24
    topPadding: 8
    closePolicy: Popup.NoAutoClose
    focus: true

    Component.onDestruction: emptyFields()
    onClosed: emptyFields()
    onOpened: encryptedChoice.forceActiveFocus()

    Shortcut {
        sequence: "Escape"
        enabled: dialog.opened && dialog.step !== "working"
        onActivated: dialog.dialogModel.cancel()
    }

    FileDialog {
        id: filePicker
        title: "Salvar exportação"
        fileMode: FileDialog.SaveFile
        currentFile: "file://" + dialog.dialogModel.filePath
        nameFilters: dialog.encrypted ? ["Exportação cifrada (*.json)"] : ["CSV (*.csv)"]
        onAccepted: dialog.dialogModel.chooseFile(selectedFile)
    }

    // A field's check message in the error colour.
    component FieldNote: Label {
        Layout.fillWidth: true
        Layout.topMargin: 4
        Layout.bottomMargin: 8
        visible: text !== ""
        wrapMode: Text.WordWrap
        font.pixelSize: 12
        color: Theme.error
    }

    contentItem: DialogScrollArea {
        maximumHeight: 480
        spacing: 0

        ColumnLayout {
            objectName: "exportForm"
            visible: dialog.step === "form" || dialog.step === "working"
            enabled: dialog.step === "form"
            Layout.fillWidth: true
            spacing: 0

            Label {
                text: "Exporta os " + dialog.dialogModel.itemCount + " itens e pastas do cofre pessoal. Registros de confiança e itens compartilhados ficam de fora."
                wrapMode: Text.WordWrap
                color: Theme.mutedText
                lineHeight: 1.3
                Layout.fillWidth: true
                Layout.bottomMargin: 8
            }
            RadioButton {
                id: encryptedChoice
                objectName: "exportEncrypted"
                text: "Arquivo cifrado com senha (recomendado)"
                checked: dialog.encrypted
                Accessible.name: text
                Layout.leftMargin: -8
                onToggled: if (checked) dialog.dialogModel.format = "encrypted"
            }
            RadioButton {
                objectName: "exportCsv"
                text: "CSV de navegador, sem cifra"
                checked: !dialog.encrypted
                Accessible.name: text
                Layout.leftMargin: -8
                Layout.bottomMargin: 10
                onToggled: if (checked) dialog.dialogModel.format = "csv"
            }
            RowLayout {
                spacing: 8
                Layout.fillWidth: true
                Layout.bottomMargin: 14
                KdTextField {
                    objectName: "exportPath"
                    label: "Salvar em"
                    text: dialog.dialogModel.filePath
                    Layout.bottomMargin: 0
                    input.onTextEdited: dialog.dialogModel.filePath = input.text
                }
                DialogButton {
                    objectName: "exportChooseFile"
                    kind: "outlined"
                    text: "Escolher…"
                    onClicked: filePicker.open()
                }
            }
            KdTextField {
                id: passwordField
                objectName: "exportPassword"
                visible: dialog.encrypted
                label: "Senha da exportação"
                secret: true
                input.maximumLength: 256
                Layout.bottomMargin: 0
                KeyNavigation.tab: confirmationField.input
            }
            FieldNote {
                objectName: "exportPasswordNote"
                visible: dialog.encrypted && text !== ""
                text: dialog.dialogModel.passwordMessage
            }
            Item {
                visible: dialog.encrypted && dialog.dialogModel.passwordMessage === ""
                implicitHeight: 12
            }
            KdTextField {
                id: confirmationField
                objectName: "exportConfirmation"
                visible: dialog.encrypted
                label: "Repita a senha da exportação"
                secret: true
                input.maximumLength: 256
                Layout.bottomMargin: 0
                onAccepted: dialog.submit()
            }
            FieldNote {
                objectName: "exportConfirmationNote"
                visible: dialog.encrypted && text !== ""
                text: dialog.dialogModel.confirmationMessage
            }
            Label {
                visible: dialog.encrypted
                text: "Pelo menos 14 caracteres. Sem esta senha o arquivo não pode ser lido, nem por você."
                wrapMode: Text.WordWrap
                font.pixelSize: 12
                color: Theme.mutedText
                Layout.fillWidth: true
                Layout.bottomMargin: 14
            }
            KdTextField {
                id: vaultPasswordField
                objectName: "exportVaultPassword"
                visible: dialog.dialogModel.proofKind === "vault-password"
                label: "Senha do cofre, para confirmar que é você"
                secret: true
                input.maximumLength: 256
                Layout.bottomMargin: 0
                onAccepted: dialog.submit()
            }
            Label {
                visible: dialog.dialogModel.proofKind === "pin"
                text: "Ao exportar, confirme o PIN deste dispositivo."
                wrapMode: Text.WordWrap
                color: Theme.mutedText
                Layout.fillWidth: true
            }
            Label {
                objectName: "exportError"
                visible: text !== ""
                text: dialog.dialogModel.errorText
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                color: Theme.error
                Layout.fillWidth: true
                Layout.topMargin: 10
            }
            ProgressBar {
                objectName: "exportProgress"
                visible: dialog.step === "working"
                indeterminate: true
                Layout.fillWidth: true
                Layout.topMargin: 12
            }
        }

        Label {
            objectName: "exportConfirmText"
            visible: dialog.step === "confirm"
            text: dialog.dialogModel.confirmText
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            lineHeight: 1.3
            Layout.fillWidth: true
        }

        Label {
            objectName: "exportResult"
            visible: dialog.step === "done"
            text: dialog.dialogModel.resultText
            textFormat: Text.PlainText
            wrapMode: Text.WrapAnywhere
            lineHeight: 1.3
            Layout.fillWidth: true
        }
    }

    footer: RowLayout {
        spacing: 8
        Item {
            Layout.fillWidth: true
        }
        Button {
            objectName: "exportBack"
            visible: dialog.step === "confirm"
            text: "Voltar"
            flat: true
            Layout.bottomMargin: 12
            onClicked: dialog.dialogModel.back()
        }
        Button {
            objectName: "exportCancel"
            visible: dialog.step !== "done"
            enabled: dialog.step !== "working"
            text: "Cancelar"
            flat: true
            Layout.bottomMargin: 12
            onClicked: dialog.dialogModel.cancel()
        }
        Button {
            objectName: "exportSubmit"
            visible: dialog.step === "form" || dialog.step === "working"
            enabled: dialog.step === "form"
            text: "Exportar"
            highlighted: true
            Layout.rightMargin: 16
            Layout.bottomMargin: 12
            onClicked: dialog.submit()
        }
        Button {
            objectName: "exportConfirm"
            visible: dialog.step === "confirm"
            text: dialog.encrypted ? "Exportar" : "Exportar em texto aberto"
            highlighted: true
            Layout.rightMargin: 16
            Layout.bottomMargin: 12
            onClicked: dialog.dialogModel.confirm()
        }
        Button {
            objectName: "exportConclude"
            visible: dialog.step === "done"
            text: "Concluir"
            highlighted: true
            Layout.rightMargin: 16
            Layout.bottomMargin: 12
            onClicked: dialog.dialogModel.conclude()
        }
    }
}
