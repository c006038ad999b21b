import QtQuick
import QtQuick.Controls.Material
import Keldora

// A dark window whose dialog stack draws the dialogs of a host, as the root screen does.
Rectangle {
    property alias host: stack.host

    color: Theme.background
    Material.theme: Material.Dark
    Material.accent: Theme.accent

    DialogStack {
        id: stack
        anchors.fill: parent
    }
}
