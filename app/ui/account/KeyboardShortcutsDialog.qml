pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Keldora

// "Atalhos de teclado": each group of keys with what they do; it scrolls when the window is short.
KdDialog {
    id: dialog

    required property KeyboardShortcutsDialogModel dialogModel
    readonly property var hostWindow: parent && parent.Window.window ? parent.Window : null

    objectName: "keyboardShortcutsDialog"
    title: "Atalhos de teclado"
    width: 520
    footer: DialogCloseFooter {
        buttonName: "keyboardShortcutsClose"
        onCloseRequested: dialog.dialogModel.dismiss()
    }

    contentItem: DialogScrollArea {
        objectName: "keyboardShortcutsBody"
        maximumHeight: Math.max(160, (dialog.hostWindow ? dialog.hostWindow.height : 600) - 200)
        spacing: 16

        Repeater {
            model: dialog.dialogModel.groups
            delegate: ColumnLayout {
                id: group
                required property var modelData
                Layout.fillWidth: true
                spacing: 6

                Label {
                    text: group.modelData.title
                    font.weight: Font.Bold
                    color: Theme.text
                    Accessible.role: Accessible.Heading
                }
                Repeater {
                    model: group.modelData.keys
                    delegate: RowLayout {
                        id: shortcut
                        required property var modelData
                        objectName: "shortcut_" + modelData.keys
                        Layout.fillWidth: true
                        Layout.rightMargin: 8
                        spacing: 16
                        Accessible.role: Accessible.StaticText
                        Accessible.name: modelData.action + ": " + modelData.keys

                        Label {
                            Layout.fillWidth: true
                            text: shortcut.modelData.action
                            color: Theme.text
                            wrapMode: Text.WordWrap
                        }
                        Label {
                            text: shortcut.modelData.keys
                            color: Theme.mutedText
                        }
                    }
                }
            }
        }
    }
}
