import QtQuick
import QtQuick.Controls
import Keldora

// A window background with the dialog stack, as the vault screen has it.
Rectangle {
    color: Theme.background
    width: 1000
    height: 720

    DialogStack {
        objectName: "dialogStack"
        anchors.fill: parent
    }
}
