import QtQuick
import Keldora

// The theme a screen draws with: the base theme, or, with `workspace`, the denser theme used
// while the vault is open. `touchSize` makes the workspace's buttons large enough for fingers.
QtObject {
    property bool workspace: false
    property bool touchSize: false

    property color accent: workspace ? Theme.workspaceAccent : Theme.accent
    Behavior on accent {
        ColorAnimation {
            duration: Theme.themeChangeMs
        }
    }

    // Minimum sizes of filled, outlined and text buttons, and of icon buttons.
    readonly property int buttonMinWidth: workspace ? 36 : 44
    readonly property int buttonMinHeight: workspace ? (touchSize ? 44 : 36) : 48
    readonly property int iconButtonMinSize: workspace ? (touchSize ? 44 : 36) : 48

    readonly property bool dense: workspace
    readonly property font font: Qt.font({
        "family": Theme.fontFamily,
        "pixelSize": workspace ? 12 : 14
    })
}
