import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Keldora

// A button in one of the three styles of the screens: "filled" (the main action), "outlined"
// and "text". Its accessible name is its label.
Button {
    id: button

    property string kind: "filled"
    property int minimumHeight: 48

    flat: kind !== "filled"
    highlighted: kind === "filled"
    icon.width: 20
    icon.height: 20
    implicitHeight: Math.max(minimumHeight, implicitContentHeight + topPadding + bottomPadding)
    implicitWidth: Math.max(44, implicitContentWidth + leftPadding + rightPadding)
    font.weight: Font.DemiBold
    font.capitalization: Font.MixedCase
    Material.foreground: kind === "filled" ? "#062117" : (kind === "outlined" ? Theme.text : Theme.accent)
    Accessible.name: text

    // The outlined style: a thin border around the flat button.
    Rectangle {
        visible: button.kind === "outlined"
        anchors.fill: parent
        anchors.topMargin: 6
        anchors.bottomMargin: 6
        radius: 4
        color: "transparent"
        border.width: 1
        border.color: button.enabled ? Theme.outline : Qt.darker(Theme.outline, 1.5)
    }
}
