import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Keldora

// The root screen: the notice layer over the body, the dialogs above everything. The screen is
// drawn from the session controller at every change.
Rectangle {
    id: screen

    required property VaultScreenState screenState
    // The workspace theme while the vault is open, with touch sizes in a narrow window.
    readonly property KdTheme theme: KdTheme {
        workspace: screen.screenState.vaultOpen
        touchSize: screen.width < 600
    }

    color: Theme.background
    Material.theme: Material.Dark
    Material.primary: Theme.accent
    Material.accent: theme.accent
    Material.background: Theme.background
    Behavior on color {
        ColorAnimation {
            duration: Theme.themeChangeMs
        }
    }

    NoticeLayer {
        id: notices
        objectName: "noticeLayer"
        anchors.fill: parent
        text: screen.screenState.message
        error: screen.screenState.messageIsError

        Control {
            id: body
            objectName: "screenBody"
            anchors.fill: parent
            font: screen.theme.font
            // While the vault is closed: at most 1080 wide, centred, with room around it.
            readonly property bool framed: !screen.screenState.vaultOpen
            leftPadding: framed ? Math.max(24, (width - 1080) / 2) : 0
            rightPadding: leftPadding
            topPadding: framed ? 12 : 0
            bottomPadding: framed ? 20 : 0

            contentItem: ColumnLayout {
                spacing: 0

                ProgressBar {
                    objectName: "busyBar"
                    Layout.fillWidth: true
                    visible: screen.screenState.busy
                    indeterminate: true
                }
                Item {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                }
            }
        }
    }

    DialogStack {
        objectName: "dialogStack"
        anchors.fill: parent
        host: screen.screenState.dialogs
    }
}
