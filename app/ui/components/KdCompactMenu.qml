pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Keldora

// A bordered button that opens a short list of options (KdMenuOption) just under it. The option
// whose id is `currentId` is marked; choosing a row emits `selected` with its id, closing the
// list without a choice emits nothing. Compact, the button shows only its icon.
AbstractButton {
    id: menu

    property string label
    property url iconSource
    property list<KdMenuOption> options
    property string currentId
    property bool compact: false
    property KdTheme theme: KdTheme {
        workspace: true
    }
    signal selected(string optionId)

    readonly property bool opened: popup.opened

    implicitWidth: Math.max(44, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(44, implicitContentHeight + topPadding + bottomPadding)
    leftPadding: 12
    rightPadding: compact ? 12 : 8
    font: theme.font
    Accessible.role: Accessible.ButtonMenu
    Accessible.name: label
    ToolTip.text: label
    // Never over the open list.
    ToolTip.visible: hovered && !popup.opened
    ToolTip.delay: 600
    onClicked: popup.opened ? popup.close() : popup.open()

    background: Rectangle {
        radius: 10
        color: menu.down || popup.opened ? Qt.rgba(1, 1, 1, 0.08) : menu.hovered ? Qt.rgba(1, 1, 1, 0.04) : "transparent"
        border.width: 1
        border.color: menu.visualFocus ? menu.theme.accent : Theme.outline
    }

    contentItem: RowLayout {
        spacing: 8

        IconImage {
            Layout.alignment: Qt.AlignVCenter
            visible: String(menu.iconSource) !== ""
            source: menu.iconSource
            sourceSize.width: 20
            sourceSize.height: 20
            color: Theme.text
        }
        Label {
            objectName: "compactMenuLabel"
            Layout.fillWidth: true
            visible: !menu.compact
            text: menu.label
            elide: Text.ElideRight
            maximumLineCount: 1
            color: Theme.text
        }
        IconImage {
            objectName: "compactMenuArrow"
            visible: !menu.compact
            source: "assets/expand.png"
            sourceSize.width: 16
            sourceSize.height: 16
            color: Theme.mutedText
        }
    }

    Popup {
        id: popup
        objectName: "compactMenuPopup"
        y: menu.height + 6
        // Kept inside the window: near its right edge the list opens further left.
        margins: 8
        width: Math.max(200, Math.min(280, list.implicitWidth + leftPadding + rightPadding))
        padding: 6
        focus: true
        font: menu.font
        Material.elevation: 8

        enter: Transition {
            ParallelAnimation {
                NumberAnimation {
                    property: "opacity"
                    from: 0
                    to: 1
                    duration: Theme.menuOpenMs
                    easing.type: Easing.OutCubic
                }
                NumberAnimation {
                    property: "scale"
                    from: 0.96
                    to: 1
                    duration: Theme.menuOpenMs
                    easing.type: Easing.OutCubic
                }
            }
        }

        background: Rectangle {
            radius: 10
            color: Theme.surfaceHigh
            border.width: 1
            border.color: Qt.rgba(Theme.outline.r, Theme.outline.g, Theme.outline.b, 0.6)
        }

        contentItem: Column {
            id: list

            Repeater {
                model: menu.options

                // A section header or a row to choose, as the option has an id or not.
                // (Repeaters of one or no item rather than a Loader: Qt 6.4's Loader cannot make
                // a component of a file whose components are bound.)
                delegate: Column {
                    id: entry
                    required property var modelData
                    width: list.width

                    Repeater {
                        model: entry.modelData.optionId ? 0 : 1

                        Label {
                            objectName: "compactMenuHeader"
                            width: entry.width
                            leftPadding: 12
                            topPadding: 10
                            bottomPadding: 4
                            text: entry.modelData.title
                            font.pixelSize: 11
                            color: Theme.mutedText
                            elide: Text.ElideRight
                            Accessible.role: Accessible.Heading
                        }
                    }

                    Repeater {
                        model: entry.modelData.optionId ? 1 : 0

                        ItemDelegate {
                            id: row
                            readonly property var option: entry.modelData
                            readonly property bool current: option.optionId === menu.currentId
                            readonly property color tint: current ? menu.theme.accent : Theme.text
                            objectName: "compactMenuOption_" + option.optionId
                            width: entry.width
                            height: 44
                            leftPadding: 12
                            rightPadding: 12
                            font: menu.font
                            Accessible.name: option.title
                            Accessible.checkable: true
                            Accessible.checked: current

                            contentItem: RowLayout {
                                spacing: 10

                                IconImage {
                                    visible: row.option.icon.toString() !== ""
                                    source: row.option.icon
                                    sourceSize.width: 18
                                    sourceSize.height: 18
                                    color: row.tint
                                }
                                Label {
                                    Layout.fillWidth: true
                                    text: row.option.title
                                    elide: Text.ElideRight
                                    maximumLineCount: 1
                                    color: row.tint
                                    font: row.font
                                }
                                IconImage {
                                    objectName: "compactMenuCheck"
                                    visible: row.current
                                    source: "assets/check.png"
                                    sourceSize.width: 16
                                    sourceSize.height: 16
                                    color: row.tint
                                }
                            }

                            onClicked: {
                                popup.close();
                                menu.selected(option.optionId);
                            }
                        }
                    }
                }
            }
        }
    }
}
