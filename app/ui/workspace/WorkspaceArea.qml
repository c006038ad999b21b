import QtQuick
import Keldora

// The open vault's area below the banners: a fresh workspace screen for every workspace the
// session hands over (another account, or going offline or online, replaces it).
Item {
    id: area

    required property VaultScreenState screenState
    property KdTheme theme: null
    readonly property VaultWorkspaceState current: screenState.workspace

    objectName: "workspaceArea"

    onCurrentChanged: {
        loader.active = false;
        loader.active = current !== null;
    }

    Loader {
        id: loader
        anchors.fill: parent
        active: area.current !== null
        // Qt 6.4's Loader cannot make a bound component, so this file is not bound and its lint
        // cannot tell that only this Loader makes the screen, in this file's context.
        sourceComponent: VaultWorkspace {
            workspace: area.current // qmllint disable unqualified
            theme: area.theme // qmllint disable unqualified
        }
    }
}
