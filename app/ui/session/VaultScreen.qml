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

    // Ctrl+L locks where a protection is set; Ctrl+Q closes the window by the ordinary path.
    Shortcut {
        sequence: "Ctrl+L"
        enabled: screen.screenState.vaultOpen && screen.screenState.autoLock
        onActivated: screen.screenState.lock()
    }
    Shortcut {
        sequence: "Ctrl+Q"
        onActivated: screen.Window.window.close()
    }

    AppBar {
        id: appBar
        objectName: "appBar"
        anchors.left: parent.left
        anchors.right: parent.right
        screenState: screen.screenState
    }

    NoticeLayer {
        id: notices
        objectName: "noticeLayer"
        anchors.top: appBar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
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
                OfflineBanner {
                    visible: screen.screenState.vaultOpen && screen.screenState.offline
                    screenState: screen.screenState
                    Layout.fillWidth: true
                }
                RecoveryCard {
                    visible: screen.screenState.vaultOpen && screen.screenState.hasRecoveryKey
                    onClicked: screen.screenState.requestRecoveryKey()
                    Layout.fillWidth: true
                }
                WorkspaceArea {
                    visible: screen.screenState.vaultOpen
                    screenState: screen.screenState
                    theme: screen.theme
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                }
                SignInPanel {
                    visible: !screen.screenState.vaultOpen
                    screenState: screen.screenState
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                }
                Label {
                    objectName: "footer"
                    text: screen.screenState.offline ? "Offline · somente leitura" : "Uma plataforma do ecossistema Corvelis"
                    color: Theme.mutedText
                    font.pixelSize: 11
                    horizontalAlignment: Text.AlignHCenter
                    Layout.fillWidth: true
                    Layout.topMargin: 12
                    Layout.bottomMargin: screen.screenState.vaultOpen ? 8 : 0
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
