import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Keldora

// A collapsible panel: a header row (title, subtitle, arrow) that opens and closes it, and the
// panel's controls below while it is open.
Pane {
    id: section

    property string title
    property string subtitle
    property bool expanded: false
    default property alias controls: body.data

    padding: 0

    background: Rectangle {
        radius: 12
        color: Qt.rgba(1, 1, 1, 0.03)
        border.width: 1
        border.color: Qt.rgba(Theme.outline.r, Theme.outline.g, Theme.outline.b, 0.7)
    }

    contentItem: ColumnLayout {
        spacing: 0

        ItemDelegate {
            objectName: "sectionHeader"
            Layout.fillWidth: true
            leftPadding: 14
            rightPadding: 14
            Accessible.name: section.title + ", " + section.subtitle
            Accessible.checkable: true
            Accessible.checked: section.expanded
            onClicked: section.expanded = !section.expanded

            contentItem: RowLayout {
                spacing: 8

                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2

                    Label {
                        text: section.title
                        font.weight: Font.Bold
                        color: Theme.text
                    }
                    Label {
                        objectName: "sectionSubtitle"
                        Layout.fillWidth: true
                        text: section.subtitle
                        color: Theme.mutedText
                        elide: Text.ElideRight
                    }
                }
                IconImage {
                    source: "assets/expand.png"
                    sourceSize.width: 18
                    sourceSize.height: 18
                    color: Theme.mutedText
                    rotation: section.expanded ? 180 : 0
                }
            }
        }

        ColumnLayout {
            id: body
            visible: section.expanded
            Layout.fillWidth: true
            Layout.leftMargin: 14
            Layout.rightMargin: 14
            Layout.bottomMargin: 12
            spacing: 8
        }
    }
}
