import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Keldora

Rectangle {
    id: screen
    required property VaultScreenState screenState
    color: "#090E12"
    Material.theme: Material.Dark
}
