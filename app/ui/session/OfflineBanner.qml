import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Keldora

// Shown over the open offline copy: when it was last synchronised, and the way back online.
Rectangle {
    id: banner

    required property VaultScreenState screenState

    objectName: "offlineBanner"
    color: Theme.surfaceHigh
    implicitHeight: row.implicitHeight + 12

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 8
        spacing: 10

        Image {
            source: "assets/no_network.png"
            sourceSize.width: 20
            sourceSize.height: 20
            Layout.preferredWidth: 20
            Layout.preferredHeight: 20
            Accessible.ignored: true
        }
        Label {
            objectName: "offlineBannerText"
            text: banner.screenState.offlineBannerText
            font.pixelSize: 12
            color: Theme.mutedText
            wrapMode: Text.Wrap
            Layout.fillWidth: true
            Accessible.name: text
        }
        KdButton {
            objectName: "connectButton"
            kind: "text"
            minimumHeight: 40
            text: "Conectar"
            enabled: !banner.screenState.busy
            onClicked: banner.screenState.requestReconnect()
        }
    }
}
