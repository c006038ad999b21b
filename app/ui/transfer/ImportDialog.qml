import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Dialogs
import QtQuick.Layouts
import Keldora

// "Importar dados" (ImportDialogModel): the file and its options, the preview of what will be
// created, the progress of the import with its cancel button, and the outcome. Escape and
// "Cancelar" close it before it runs; while it runs "Cancelar" stops after the item being saved.
// A press outside never closes it.
KdDialog {
    id: dialog

    required property ImportDialogModel dialogModel
    readonly property string step: dialogModel.step

    objectName: "importDialog"
    title: step === "done" ? "Importação concluída" : "Importar dados"
    width: Math.min(560, (parent && parent.Window.window ? parent.Window.width : 560) - 48)
    padding: 24
    topPadding: 8
    closePolicy: Popup.NoAutoClose
    focus: true

    Component.onDestruction: passwordField.input.clear()
    onOpened: chooseButton.forceActiveFocus()

    Shortcut {
        sequence: "Escape"
        enabled: dialog.opened && dialog.step !== "running"
        onActivated: dialog.dialogModel.cancel()
    }

    FileDialog {
        id: filePicker
        title: "Escolher arquivo para importar"
        fileMode: FileDialog.OpenFile
        nameFilters: ["Arquivos CSV ou exportações (*.csv *.json)", "Todos os arquivos (*)"]
        onAccepted: dialog.dialogModel.chooseFile(selectedFile)
    }

    // A line of the preview: a count and what it counts.
    component CountLine: RowLayout {
        property int count
        property string label
        spacing: 10
        Layout.fillWidth: true
        Label {
            text: parent.count
            font.pixelSize: 20
            font.weight: Font.DemiBold
            color: Theme.text
            Layout.minimumWidth: 56
            horizontalAlignment: Text.AlignRight
        }
        Label {
            text: parent.label
            color: Theme.mutedText
            Layout.fillWidth: true
        }
    }

    // A list of rows ("Linha N: …") under a heading, shown only when it has rows.
    component RowList: ColumnLayout {
        property string heading
        property var rows: []
        visible: rows.length > 0
        spacing: 4
        Layout.fillWidth: true
        Label {
            text: parent.heading
            font.weight: Font.DemiBold
            wrapMode: Text.WordWrap
            Layout.fillWidth: true
            Layout.topMargin: 10
        }
        Repeater {
            model: parent.rows.slice(0, 50)
            Label {
                required property string modelData
                text: modelData
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                color: Theme.mutedText
                font.pixelSize: 13
                Layout.fillWidth: true
            }
        }
        Label {
            visible: parent.rows.length > 50
            text: "… e mais " + (parent.rows.length - 50)
            color: Theme.mutedText
            font.pixelSize: 13
        }
    }

    contentItem: DialogScrollArea {
        maximumHeight: 460
        spacing: 0

        ColumnLayout {
            objectName: "importChoose"
            visible: dialog.step === "choose"
            Layout.fillWidth: true
            spacing: 0

            Label {
                text: "Importe um CSV de navegador (name,url,username,password e, se houver, note), um CSV com grupos (Group,Title,Username,Password,URL,Notes,TOTP; os grupos viram pastas) ou uma exportação cifrada do Keldora. Os itens vão para o cofre pessoal. Nada é gravado antes de você conferir a prévia."
                wrapMode: Text.WordWrap
                color: Theme.mutedText
                lineHeight: 1.3
                Layout.fillWidth: true
                Layout.bottomMargin: 16
            }
            RowLayout {
                spacing: 8
                Layout.fillWidth: true
                KdTextField {
                    id: pathField
                    objectName: "importPath"
                    label: "Arquivo"
                    text: dialog.dialogModel.filePath
                    enabled: !dialog.dialogModel.reading
                    Layout.bottomMargin: 0
                    input.onTextEdited: dialog.dialogModel.filePath = input.text
                    onAccepted: dialog.dialogModel.readFile(passwordField.text)
                }
                DialogButton {
                    id: chooseButton
                    objectName: "importChooseFile"
                    kind: "outlined"
                    text: "Escolher…"
                    enabled: !dialog.dialogModel.reading
                    onClicked: filePicker.open()
                }
            }
            CheckBox {
                objectName: "importSemicolon"
                text: "Separado por ponto e vírgula"
                checked: dialog.dialogModel.semicolon
                enabled: !dialog.dialogModel.reading
                Accessible.name: text
                Layout.leftMargin: -8
                Layout.topMargin: 6
                onToggled: dialog.dialogModel.semicolon = checked
            }
            KdTextField {
                id: passwordField
                objectName: "importPassword"
                visible: dialog.dialogModel.needsPassword
                label: "Senha da exportação"
                secret: true
                enabled: !dialog.dialogModel.reading
                input.maximumLength: 256
                Layout.topMargin: 8
                Layout.bottomMargin: 0
                onAccepted: dialog.dialogModel.readFile(text)
            }
            Label {
                objectName: "importError"
                visible: text !== ""
                text: dialog.dialogModel.errorText
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                color: Theme.error
                Layout.fillWidth: true
                Layout.topMargin: 10
            }
            ProgressBar {
                visible: dialog.dialogModel.reading
                indeterminate: true
                Layout.fillWidth: true
                Layout.topMargin: 12
            }
        }

        ColumnLayout {
            objectName: "importPreview"
            visible: dialog.step === "preview"
            Layout.fillWidth: true
            spacing: 6

            Label {
                text: "Formato: " + dialog.dialogModel.layoutText + ". Serão criados no cofre pessoal:"
                wrapMode: Text.WordWrap
                color: Theme.mutedText
                Layout.fillWidth: true
                Layout.bottomMargin: 6
            }
            CountLine {
                objectName: "importLogins"
                count: dialog.dialogModel.loginCount
                label: "acessos"
            }
            CountLine {
                objectName: "importNotes"
                count: dialog.dialogModel.noteCount
                label: "notas seguras"
            }
            CountLine {
                visible: dialog.dialogModel.otherCount > 0
                count: dialog.dialogModel.otherCount
                label: "cartões e identidades"
            }
            CountLine {
                objectName: "importFolders"
                count: dialog.dialogModel.folderCount
                label: "pastas novas"
            }
            Label {
                objectName: "importEncoding"
                visible: text !== ""
                text: dialog.dialogModel.encodingNote
                wrapMode: Text.WordWrap
                color: Theme.errorNoticeIcon
                Layout.fillWidth: true
                Layout.topMargin: 8
            }
            CheckBox {
                objectName: "importSkipDuplicates"
                visible: dialog.dialogModel.duplicateRows.length > 0
                readonly property int count: dialog.dialogModel.duplicateRows.length
                text: count === 1 ? "Ignorar o duplicado" : "Ignorar os " + count + " duplicados"
                checked: dialog.dialogModel.skipDuplicates
                Accessible.name: text
                Layout.leftMargin: -8
                Layout.topMargin: 8
                Layout.fillWidth: true
                onToggled: dialog.dialogModel.skipDuplicates = checked
            }
            Label {
                visible: dialog.dialogModel.duplicateRows.length > 0
                text: "Duplicado: mesmo nome, usuário e site de um item que já está no cofre ou de uma linha anterior do arquivo."
                wrapMode: Text.WordWrap
                color: Theme.mutedText
                font.pixelSize: 12
                Layout.fillWidth: true
            }
            RowList {
                objectName: "importSkipped"
                heading: "Linhas ignoradas"
                rows: dialog.dialogModel.skippedRows
            }
            RowList {
                objectName: "importDuplicates"
                heading: "Duplicados"
                rows: dialog.dialogModel.duplicateRows
            }
        }

        ColumnLayout {
            objectName: "importRunning"
            visible: dialog.step === "running"
            Layout.fillWidth: true
            spacing: 10

            Label {
                objectName: "importProgressText"
                text: dialog.dialogModel.cancelling ? "Cancelando depois do item em andamento…" : "Importando " + dialog.dialogModel.progressDone + " de " + dialog.dialogModel.progressTotal + "…"
                color: Theme.mutedText
                Layout.fillWidth: true
            }
            ProgressBar {
                objectName: "importProgress"
                from: 0
                to: Math.max(1, dialog.dialogModel.progressTotal)
                value: dialog.dialogModel.progressDone
                Layout.fillWidth: true
            }
        }

        Label {
            objectName: "importResult"
            visible: dialog.step === "done"
            text: dialog.dialogModel.resultText
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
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
            objectName: "importBack"
            visible: dialog.step === "preview"
            text: "Voltar"
            flat: true
            Layout.bottomMargin: 12
            onClicked: dialog.dialogModel.back()
        }
        Button {
            objectName: "importCancel"
            visible: dialog.step !== "done"
            enabled: !dialog.dialogModel.reading && !dialog.dialogModel.cancelling
            text: "Cancelar"
            flat: true
            Layout.rightMargin: dialog.step === "running" ? 16 : 0
            Layout.bottomMargin: 12
            onClicked: dialog.dialogModel.cancel()
        }
        Button {
            objectName: "importRead"
            visible: dialog.step === "choose"
            enabled: !dialog.dialogModel.reading
            text: "Ler arquivo"
            highlighted: true
            Layout.rightMargin: 16
            Layout.bottomMargin: 12
            onClicked: dialog.dialogModel.readFile(passwordField.text)
        }
        Button {
            objectName: "importStart"
            visible: dialog.step === "preview"
            enabled: dialog.dialogModel.createCount > 0
            text: dialog.dialogModel.createCount === 1 ? "Importar 1 item" : "Importar " + dialog.dialogModel.createCount + " itens"
            highlighted: true
            Layout.rightMargin: 16
            Layout.bottomMargin: 12
            onClicked: dialog.dialogModel.start()
        }
        Button {
            objectName: "importConclude"
            visible: dialog.step === "done"
            text: "Concluir"
            highlighted: true
            Layout.rightMargin: 16
            Layout.bottomMargin: 12
            onClicked: dialog.dialogModel.conclude()
        }
    }
}
