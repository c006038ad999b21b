import QtQuick
import Keldora

// Shown in place of every screen when the app cannot start (a failed cryptography self-check, a
// missing library): nothing else is opened, and the person reads why.
Rectangle {
    id: root

    required property string reason

    color: Theme.background

    Column {
        anchors.centerIn: parent
        width: Math.min(parent.width - 64, 560)
        spacing: 12

        Text {
            objectName: "startFailureTitle"
            width: parent.width
            text: "O Keldora não pôde ser iniciado"
            color: Theme.text
            font.family: Theme.fontFamily
            font.pixelSize: 24
            font.weight: Font.DemiBold
            wrapMode: Text.Wrap
        }
        Text {
            width: parent.width
            text: "Para proteger seus dados, nada foi aberto. Reinstale o aplicativo; se o problema continuar, fale com o suporte."
            color: Theme.text
            font.family: Theme.fontFamily
            font.pixelSize: 15
            wrapMode: Text.Wrap
        }
        Text {
            objectName: "startFailureReason"
            width: parent.width
            text: "Motivo: " + root.reason + "."
            color: Theme.mutedText
            font.family: Theme.fontFamily
            font.pixelSize: 13
            wrapMode: Text.Wrap
        }
    }
}
