import QtQuick
import Keldora

// The open vault's area below the banners: a fresh workspace screen for every workspace the
// session hands over (another account, or going offline or online, replaces it).
Item {
    id: area

    required property VaultScreenState screenState
    property KdTheme theme: null
    readonly property var current: screenState.workspace

    objectName: "workspaceArea"

    onCurrentChanged: {
        loader.active = false;
        loader.active = current !== null;
    }

    Loader {
        id: loader
        anchors.fill: parent
        active: area.current !== null
        sourceComponent: VaultWorkspace {
            workspace: area.current
            theme: area.theme
        }
    }
}
