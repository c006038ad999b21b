pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Keldora

// One entry of the workspace's list: its kind icon, title and second line, a chevron, and a
// divider below. Hovered or current, it shows buttons that copy its user name, password and
// one-time code; a right click asks for its menu.
ItemDelegate {
    id: row

    required property int index
    required property string title
    required property string subtitle
    required property string kindIcon
    // What the entry offers (WorkspaceRow::actions).
    required property var rowActions
    // The copy buttons' texts by action: [tip, shortcut].
    property var copyTexts: ({})
    property color accent: Theme.accent
    property bool current: false
    property int sideMargin: 0

    signal actionRequested(string action)
    signal menuRequested(point position)

    objectName: "entryRow"
    height: 60
    leftPadding: sideMargin + 4
    rightPadding: sideMargin + 4
    Accessible.name: title + ", " + subtitle

    background: Item {
        Rectangle {
            x: row.sideMargin - 6
            y: 2
            width: parent.width - 2 * row.sideMargin + 12
            height: parent.height - 4
            radius: 8
            color: row.current ? Qt.rgba(row.accent.r, row.accent.g, row.accent.b, 0.10) : row.hovered ? Qt.rgba(1, 1, 1, 0.04) : "transparent"
        }
        Rectangle {
            anchors.bottom: parent.bottom
            x: row.sideMargin
            width: parent.width - 2 * row.sideMargin
            height: 1
            color: Theme.outline
            opacity: 0.45
        }
    }

    contentItem: RowLayout {
        spacing: 14

        Rectangle {
            Layout.preferredWidth: 36
            Layout.preferredHeight: 36
            radius: 10
            color: Qt.rgba(row.accent.r, row.accent.g, row.accent.b, 0.12)
            IconImage {
                anchors.centerIn: parent
                source: "assets/" + row.kindIcon + ".png"
                sourceSize.width: 20
                sourceSize.height: 20
                color: row.accent
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Label {
                objectName: "entryRowTitle"
                Layout.fillWidth: true
                text: row.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: row.font.pixelSize + 2
                font.weight: Font.DemiBold
                color: Theme.text
            }
            Label {
                objectName: "entryRowSubtitle"
                Layout.fillWidth: true
                text: row.subtitle
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: Theme.mutedText
            }
        }
        // The buttons exist only while they are shown: a row is created for every entry that
        // scrolls or is searched into view, and most rows never show them.
        Repeater {
            model: row.hovered || row.current ? [["copyUsername", "account"], ["copyPassword", "key"], ["copyCode", "badge"]] : []
            delegate: KdIconButton {
                id: copyButton
                required property var modelData
                readonly property var texts: row.copyTexts[modelData[0]] ?? ["", ""]
                objectName: "rowButton_" + modelData[0]
                visible: row.rowActions.indexOf(copyButton.modelData[0]) >= 0
                // The list's keys reach these (see the tips); Tab does not stop on them.
                focusPolicy: Qt.NoFocus
                tip: texts[0] + " (" + texts[1] + ")"
                icon.source: "assets/" + copyButton.modelData[1] + ".png"
                icon.color: Theme.mutedText
                onClicked: row.actionRequested(copyButton.modelData[0])
            }
        }
        IconImage {
            source: "assets/chevron.png"
            sourceSize.width: 16
            sourceSize.height: 16
            color: Theme.mutedText
        }
    }

    // Takes the right button alone, so that a right click never also opens the entry.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.RightButton
        onClicked: mouse => row.menuRequested(Qt.point(mouse.x, mouse.y))
    }
}
