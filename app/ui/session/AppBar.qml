pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Keldora

// The application bar: the product's symbol and name, the actions of the session's state and
// the account menu, whose entries are built from the state of the moment it opens.
ToolBar {
    id: bar

    required property VaultScreenState screenState
    readonly property VaultScreenState s: screenState

    Material.background: Theme.background
    Material.elevation: 0
    implicitHeight: 56
    leftPadding: 16
    rightPadding: 8

    component BarButton: KdIconButton {
        icon.width: 22
        icon.height: 22
    }

    RowLayout {
        anchors.fill: parent
        spacing: 10

        Image {
            source: "assets/simbolo.png"
            sourceSize.width: 32
            sourceSize.height: 32
            Layout.preferredWidth: 32
            Layout.preferredHeight: 32
            Accessible.ignored: true
        }
        Label {
            text: "Keldora"
            font.pixelSize: 19
            font.weight: Font.ExtraBold
            Layout.fillWidth: true
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        BarButton {
            objectName: "updatesButton"
            visible: !bar.s.signedIn
            tip: "Atualizações"
            icon.source: "assets/update.png"
            onClicked: bar.s.chooseAccountEntry("updates")
        }
        BarButton {
            objectName: "aboutButton"
            visible: !bar.s.signedIn
            tip: "Sobre o Keldora"
            icon.source: "assets/info.png"
            onClicked: bar.s.chooseAccountEntry("about")
        }
        BarButton {
            objectName: "lockButton"
            visible: bar.s.signedIn && bar.s.vaultOpen
            tip: bar.s.autoLock ? "Bloquear cofre" : "Configurar bloqueio do cofre"
            icon.source: "assets/lock.png"
            onClicked: bar.s.pressLockButton()
        }
        BarButton {
            id: accountButton
            objectName: "accountButton"
            visible: bar.s.signedIn
            tip: "Minha conta"
            icon.source: "assets/account.png"
            onClicked: {
                accountMenu.entries = bar.s.accountMenu();
                accountMenu.open();
            }

            Menu {
                id: accountMenu
                objectName: "accountMenu"
                property var entries: []
                y: accountButton.height
                x: accountButton.width - width

                Instantiator {
                    model: accountMenu.entries
                    delegate: MenuItem {
                        required property var modelData
                        objectName: "accountEntry_" + modelData.value
                        text: modelData.label
                        enabled: modelData.enabled
                        Accessible.name: text
                        onTriggered: bar.s.chooseAccountEntry(modelData.value)
                    }
                    onObjectAdded: (index, item) => accountMenu.insertItem(index, item)
                    onObjectRemoved: (index, item) => accountMenu.removeItem(item)
                }
            }
        }
    }
}
