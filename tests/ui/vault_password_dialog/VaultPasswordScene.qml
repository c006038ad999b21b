import QtQuick
import QtQuick.Controls.Material
import Keldora

// The window behind the vault password dialog in the tests, with the dialog stack of `host`.
Rectangle {
    id: scene

    required property DialogHost host

    color: "#090E12"
    Material.theme: Material.Dark

    DialogStack {
        anchors.fill: parent
        host: scene.host
    }
}
