import QtQuick
import QtQuick.Controls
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
        if (text)
            messageBar.report(SecretClipboard.copy(text, secret));
    }

    CopyMessageBar {
        id: messageBar
    }
}
