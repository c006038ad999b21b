pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Keldora

// "Convites recebidos" (InboxDialogModel): the invitations this user received. A pending one is
// chosen by a click, or by the arrow keys and Enter; the others only tell where they stand.
// "Fechar", Escape or a press outside close it without a result.
KdDialog {
    id: dialog

    required property InboxDialogModel dialogModel
    readonly property KdTheme theme: KdTheme {
        workspace: true
    }
    readonly property var hostWindow: parent && parent.Window.window ? parent.Window : null

    // Gives the keyboard to the next line that can be chosen after `from`, going by `step`; false
    // when there is none.
    function focusLine(from, step) {
        for (let index = from + step; index >= 0 && index < lines.count; index += step) {
            const line = lines.itemAt(index);
            if (line && line.enabled) {
                line.forceActiveFocus();
                return true;
            }
        }
        return false;
    }

    objectName: "inboxDialog"
    title: "Convites recebidos"
    width: Math.min(500, (hostWindow ? hostWindow.width : 500) - 48)
    padding: 24
    topPadding: 8
    font: theme.font
    focus: true
    onOpened: {
        if (!focusLine(-1, 1))
            closeButton.forceActiveFocus();
    }

    contentItem: DialogScrollArea {
        objectName: "inboxBody"
        maximumHeight: Math.max(160, (dialog.hostWindow ? dialog.hostWindow.height : 600) - 220)
        spacing: 0

        Label {
            objectName: "inboxEmpty"
            visible: lines.count === 0
            text: dialog.dialogModel.emptyText
            wrapMode: Text.WordWrap
            lineHeight: 1.3
            color: Theme.mutedText
            Layout.fillWidth: true
        }

        Repeater {
            id: lines
            model: dialog.dialogModel.rows

            ItemDelegate {
                id: line
                required property var modelData
                required property int index
                objectName: "inboxLine" + index
                // Only a pending invitation can be chosen; the others keep their plain look.
                enabled: modelData.choosable
                leftPadding: 14
                rightPadding: 10
                topPadding: 10
                bottomPadding: 10
                Layout.fillWidth: true
                Layout.bottomMargin: 6
                Accessible.name: modelData.email + ", " + modelData.detail
                Keys.onUpPressed: dialog.focusLine(index, -1)
                Keys.onDownPressed: dialog.focusLine(index, 1)
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                onClicked: dialog.dialogModel.choose(index)

                // A card; the one the keyboard is on takes the accent border, also when the arrow
                // keys put it there.
                background: Rectangle {
                    radius: 10
                    color: line.hovered ? Qt.lighter(Theme.surface, 1.4) : Theme.surface
                    border.width: line.activeFocus ? 2 : 1
                    border.color: line.activeFocus ? dialog.theme.accent : Theme.outline
                }

                contentItem: RowLayout {
                    spacing: 8

                    ColumnLayout {
                        spacing: 2
                        Layout.fillWidth: true

                        Label {
                            objectName: line.objectName + "Email"
                            text: line.modelData.email
                            textFormat: Text.PlainText
                            font.weight: Font.DemiBold
                            color: Theme.text
                            elide: Text.ElideRight
                            Layout.fillWidth: true
                        }
                        Label {
                            objectName: line.objectName + "Detail"
                            text: line.modelData.detail
                            color: Theme.mutedText
                            elide: Text.ElideRight
                            Layout.fillWidth: true
                        }
                    }
                    IconImage {
                        visible: line.enabled
                        source: "assets/chevron.png"
                        sourceSize.width: 18
                        sourceSize.height: 18
                        color: Theme.mutedText
                        Accessible.ignored: true
                    }
                }
            }
        }
    }

    footer: RowLayout {
        Item {
            Layout.fillWidth: true
        }
        DialogButton {
            id: closeButton
            objectName: "inboxClose"
            kind: "text"
            minimumHeight: dialog.theme.buttonMinHeight
            text: "Fechar"
            Layout.rightMargin: 16
            Layout.bottomMargin: 12
            onClicked: dialog.dialogModel.dismiss()
        }
    }
}
