import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Keldora

// Creates or edits one entry (EntryEditorModel): header, the "Dados" / "Sites" / "Campos" tabs,
// the error text and the footer. It closes by "Fechar", "Cancelar" or Escape (never by a press
// outside), not while saving, and after changes only once "Descartar" was chosen; Ctrl+S saves.
KdDialog {
    id: dialog

    required property EntryEditorModel dialogModel
    readonly property EntryEditorModel editor: dialogModel
    readonly property KdTheme theme: KdTheme {
        workspace: true
    }
    readonly property real windowWidth: parent && parent.Window.window ? parent.Window.width : 1280
    readonly property real windowHeight: parent && parent.Window.window ? parent.Window.height : 800
    readonly property bool narrow: windowWidth < 600
    readonly property real margin: narrow ? 12 : 30

    objectName: "entryEditor"
    closePolicy: Popup.NoAutoClose
    width: Math.min(680, windowWidth - 2 * margin)
    height: Math.min(windowHeight * (narrow ? 0.9 : 0.85), windowHeight - 2 * margin)
    padding: 0
    font: theme.font

    focus: true
    onOpened: dataTab.focusTitle()

    // Not while the folder choice or the discard question is shown above the editor: Escape is
    // then that dialog's.
    readonly property bool keysActive: opened && !editor.saving && !editor.choosingFolders && !editor.askingToDiscard

    Shortcut {
        // Qt 6.4's qmllint does not know QtQuick's StandardKey, which the engine resolves.
        sequences: [StandardKey.Save] // qmllint disable unqualified
        enabled: dialog.keysActive
        onActivated: dialog.editor.save()
    }
    Shortcut {
        sequence: "Escape"
        enabled: dialog.keysActive
        onActivated: dialog.editor.close()
    }

    header: RowLayout {
        spacing: 8

        ColumnLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.topMargin: 18
            spacing: 2

            Label {
                objectName: "entryEditorHeading"
                Layout.fillWidth: true
                text: dialog.editor.heading
                font.pixelSize: 18
                font.weight: Font.Bold
                color: Theme.text
                Accessible.role: Accessible.Heading
            }
            Label {
                objectName: "entryEditorPlace"
                Layout.fillWidth: true
                text: dialog.editor.placeLabel
                color: Theme.mutedText
                elide: Text.ElideRight
            }
        }

        KdIconButton {
            objectName: "entryEditorClose"
            Layout.topMargin: 12
            Layout.rightMargin: 12
            Layout.alignment: Qt.AlignTop
            enabled: !dialog.editor.saving
            icon.source: "assets/close.png"
            icon.width: 20
            icon.height: 20
            tip: "Fechar"
            onClicked: dialog.editor.close()
        }
    }

    contentItem: ColumnLayout {
        spacing: 12

        TabBar {
            id: tabs
            objectName: "entryEditorTabs"
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            Layout.topMargin: 8
            currentIndex: dialog.editor.tab
            onCurrentIndexChanged: dialog.editor.tab = currentIndex

            Repeater {
                model: ["Dados", "Sites", "Campos"]

                TabButton {
                    required property string modelData
                    required property int index
                    objectName: "entryEditorTab_" + modelData
                    text: modelData
                    font.capitalization: Font.MixedCase
                    Accessible.name: modelData
                }
            }
        }

        Label {
            objectName: "entryEditorError"
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            // An error about one field is shown next to that field instead.
            visible: text !== "" && dialog.editor.errorField === ""
            text: dialog.editor.errorText
            wrapMode: Text.WordWrap
            color: Theme.error
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
        }

        StackLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: tabs.currentIndex

            EntryEditorPage {
                EntryEditorDataTab {
                    id: dataTab
                    editor: dialog.editor
                }
            }
            EntryEditorPage {
                EntryEditorSitesTab {
                    editor: dialog.editor
                }
            }
            EntryEditorPage {
                EntryEditorFieldsTab {
                    editor: dialog.editor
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
            objectName: "entryEditorCancel"
            text: "Cancelar"
            flat: true
            font.capitalization: Font.MixedCase
            enabled: !dialog.editor.saving
            Layout.bottomMargin: 12
            onClicked: dialog.editor.close()
        }
        Button {
            id: saveButton
            objectName: "entryEditorSave"
            text: dialog.editor.saving ? "Salvando…" : "Salvar acesso"
            highlighted: true
            font.capitalization: Font.MixedCase
            enabled: !dialog.editor.saving
            Accessible.name: text
            // Dark text on the bright green reads better than white.
            contentItem: Label {
                text: saveButton.text
                font: saveButton.font
                color: Theme.background
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            Layout.rightMargin: 16
            Layout.bottomMargin: 12
            onClicked: dialog.editor.save()
        }
    }
}
