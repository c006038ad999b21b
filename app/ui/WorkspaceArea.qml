import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Keldora

// The open vault's area below the banners.
Item {
    id: area

    required property VaultScreenState screenState

    objectName: "workspaceArea"

    ColumnLayout {
        anchors.centerIn: parent
        spacing: 8
        Image {
            source: "assets/vault.png"
            sourceSize: Qt.size(48, 48)
            opacity: 0.6
            Layout.alignment: Qt.AlignHCenter
            Accessible.ignored: true
        }
        Label {
            text: "Cofre aberto"
            font.pixelSize: 18
            font.weight: Font.Bold
            Layout.alignment: Qt.AlignHCenter
        }
    }
}
