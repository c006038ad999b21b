import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Keldora

// Says for four seconds, at the bottom of the window, whether a copy worked.
Popup {
    id: messageBar

    property string text

    function report(copied) {
        text = copied ? "Copiado para a área de transferência." : "Não foi possível copiar.";
        open();
        hideTimer.restart();
        PlatformAccessibility.announce(messageLabel);
    }

    objectName: "copyMessageBar"
    parent: Overlay.overlay
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? parent.height - height - 24 : 0
    closePolicy: Popup.NoAutoClose
    focus: false
    padding: 0
    Material.elevation: 6
    onClosed: text = ""

    background: Rectangle {
        radius: 8
        color: "#E7EEF2"
    }
    contentItem: Label {
        id: messageLabel
        leftPadding: 16
        rightPadding: 16
        topPadding: 12
        bottomPadding: 12
        text: messageBar.text
        color: "#10181E"
        Accessible.role: Accessible.AlertMessage
        Accessible.name: text
    }

    Timer {
        id: hideTimer
        interval: 4000
        onTriggered: messageBar.close()
    }
}
