import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Keldora

// The workspace screen with the dialogs drawn above it, as the root screen shows them.
Rectangle {
    id: scene

    required property VaultWorkspaceState workspace
    required property DialogHost dialogs

    color: Theme.background
    Material.theme: Material.Dark
    Material.accent: Theme.workspaceAccent

    VaultWorkspace {
        objectName: "workspaceScreen"
        anchors.fill: parent
        workspace: scene.workspace
    }
    DialogStack {
        anchors.fill: parent
        host: scene.dialogs
    }
}
