pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Keldora

// A password's strength: five segments lit up to its score (0 "Muito fraca" to 4 "Muito
// forte"), coloured from red to green, with its word after them.
RowLayout {
    id: meter

    property int score: 0
    property string label
    readonly property var colors: ["#EF7D76", "#F2A65A", "#E6CF6B", "#9ED99A", Theme.workspaceAccent]
    readonly property color color: colors[Math.max(0, Math.min(4, score))]

    spacing: 10
    Accessible.role: Accessible.Indicator
    Accessible.name: "Força da senha: " + label

    Row {
        id: segments
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignVCenter
        spacing: 4

        Repeater {
            model: 5

            Rectangle {
                required property int index
                width: (segments.width - 4 * segments.spacing) / 5
                height: 4
                radius: 2
                color: index <= meter.score ? meter.color : Qt.rgba(Theme.outline.r, Theme.outline.g, Theme.outline.b, 0.6)
            }
        }
    }

    Label {
        id: word
        objectName: "strengthLabel"
        // Wide enough for the longest word, so that the bar keeps its length.
        Layout.preferredWidth: longest.advanceWidth
        text: meter.label
        color: meter.color
        font.pixelSize: 11
        font.weight: Font.DemiBold

        TextMetrics {
            id: longest
            font: word.font
            text: "Muito forte"
        }
    }
}
