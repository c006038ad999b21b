import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Keldora

// A collapsible group of the workspace's navigation: its title with an arrow, then its entries.
Column {
    id: group

    property string title
    property bool expanded: true
    default property alias entries: body.data

    width: parent ? parent.width : implicitWidth

    ItemDelegate {
        id: toggle
        objectName: "navGroup_" + group.title
        width: group.width
        height: 34
        leftPadding: 14
        rightPadding: 12
        Accessible.name: group.title
        Accessible.role: Accessible.ButtonMenu
        Accessible.checkable: true
        Accessible.checked: group.expanded
        onClicked: group.expanded = !group.expanded

        background: Item {}
        contentItem: RowLayout {
            spacing: 6
            Label {
                Layout.fillWidth: true
                text: group.title.toUpperCase()
                font.pixelSize: 11
                font.bold: true
                font.letterSpacing: 0.6
                color: Theme.mutedText
                elide: Text.ElideRight
            }
            IconImage {
                source: "assets/expand.png"
                sourceSize.width: 14
                sourceSize.height: 14
                color: Theme.mutedText
                rotation: group.expanded ? 0 : -90
                Behavior on rotation {
                    NumberAnimation {
                        duration: Theme.menuOpenMs
                    }
                }
            }
        }
    }

    Column {
        id: body
        width: group.width
        visible: group.expanded
    }
}
