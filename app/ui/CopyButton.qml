import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Keldora

// Copies the text `valueProvider` returns at the moment of the press, and says for four seconds
// whether that worked. An empty text copies nothing. A secret is kept out of clipboard history.
KdIconButton {
    id: button

    property var valueProvider: function () {
        return "";
    }
    property bool secret: true
    readonly property string message: messageBar.text

    icon.source: "assets/copy.png"
    tip: "Copiar"

    onClicked: {
        const text = valueProvider();
        if (!text)
            return;
        messageBar.show(SecretClipboard.copy(text, secret) ? "Copiado para a área de transferência." : "Não foi possível copiar.");
    }

    Popup {
        id: messageBar
        objectName: "copyMessageBar"

        property string text

        function show(message) {
            text = message;
            open();
            hideTimer.restart();
            PlatformAccessibility.announce(messageLabel);
        }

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
}
