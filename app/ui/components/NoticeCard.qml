pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Controls.Material.impl
import QtQuick.Layouts
import Keldora

// One notice: icon, title and text, and a close button that calls `dismiss`. Screen readers
// read it out as soon as it appears.
Pane {
    id: card

    property string text
    property bool error
    signal dismiss

    readonly property string title: error ? "Vamos resolver" : "Só para você saber"

    padding: 14
    rightPadding: 6
    Material.elevation: 8

    Accessible.role: Accessible.AlertMessage
    Accessible.name: title
    Accessible.description: text

    background: Rectangle {
        radius: 12
        color: Theme.surfaceHigh
        border.width: 1
        border.color: Qt.rgba(Theme.outline.r, Theme.outline.g, Theme.outline.b, 0.5)
        Behavior on color {
            ColorAnimation {
                duration: Theme.themeChangeMs
            }
        }
        layer.enabled: true
        layer.effect: ElevationEffect {
            elevation: card.Material.elevation
        }
    }

    contentItem: RowLayout {
        spacing: 12

        IconImage {
            objectName: "noticeIcon"
            Layout.alignment: Qt.AlignTop
            Layout.topMargin: 2
            sourceSize.width: 22
            sourceSize.height: 22
            source: card.error ? "assets/info.png" : "assets/bell.png"
            color: card.error ? Theme.errorNoticeIcon : Theme.infoNoticeIcon
        }

        Flickable {
            id: scroller
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            Layout.preferredHeight: Math.min(column.implicitHeight, card.Window.height * 0.28)
            contentHeight: column.implicitHeight
            clip: contentHeight > height
            boundsBehavior: Flickable.StopAtBounds
            ScrollBar.vertical: ScrollBar {
                policy: scroller.contentHeight > scroller.height ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff
            }

            ColumnLayout {
                id: column
                width: scroller.width
                spacing: 4

                Label {
                    objectName: "noticeTitle"
                    Layout.fillWidth: true
                    text: card.title
                    font.weight: Font.Bold
                    color: Theme.text
                    wrapMode: Text.WordWrap
                }
                Label {
                    objectName: "noticeText"
                    Layout.fillWidth: true
                    text: card.text
                    textFormat: Text.PlainText
                    lineHeight: 1.4
                    color: Theme.text
                    wrapMode: Text.Wrap
                }
            }
        }

        KdIconButton {
            objectName: "noticeClose"
            Layout.alignment: Qt.AlignTop
            Layout.topMargin: -8
            icon.source: "assets/close.png"
            icon.width: 18
            icon.height: 18
            icon.color: Theme.mutedText
            tip: "Fechar aviso"
            onClicked: card.dismiss()
        }
    }
}
