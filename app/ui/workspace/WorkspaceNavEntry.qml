import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Keldora

// One entry of the workspace's navigation: an icon, a title and an optional number at its end;
// shown selected with the accent colour.
ItemDelegate {
    id: entry

    property string iconName
    property bool selected: false
    property string trailing
    property color accent: Theme.accent
    property int indent: 0

    width: parent ? parent.width : implicitWidth
    height: 40
    leftPadding: 14 + indent
    rightPadding: 12
    highlighted: selected
    Accessible.name: text
    Accessible.checkable: true
    Accessible.checked: selected

    background: Rectangle {
        anchors.fill: parent
        anchors.leftMargin: 6
        anchors.rightMargin: 6
        radius: 8
        color: entry.selected ? Qt.rgba(entry.accent.r, entry.accent.g, entry.accent.b, 0.14) : entry.hovered || entry.visualFocus ? Qt.rgba(1, 1, 1, 0.05) : "transparent"
    }

    contentItem: RowLayout {
        spacing: 10

        IconImage {
            visible: entry.iconName !== ""
            source: entry.iconName !== "" ? "assets/" + entry.iconName + ".png" : ""
            sourceSize.width: 18
            sourceSize.height: 18
            color: entry.selected ? entry.accent : Theme.mutedText
        }
        Label {
            Layout.fillWidth: true
            text: entry.text
            elide: Text.ElideRight
            maximumLineCount: 1
            font: entry.font
            color: entry.selected ? entry.accent : Theme.text
        }
        Label {
            visible: entry.trailing !== ""
            text: entry.trailing
            font: entry.font
            color: Theme.mutedText
        }
    }
}
