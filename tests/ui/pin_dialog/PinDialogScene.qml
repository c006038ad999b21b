import QtQuick
import QtQuick.Controls.Material

// The window behind the PIN dialog in the tests.
Rectangle {
    color: "#090E12"
    Material.theme: Material.Dark
}
