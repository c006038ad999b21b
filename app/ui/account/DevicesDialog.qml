pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Keldora

// "Autorizar aparelho" (DevicesDialogModel): the devices waiting for this one's approval, each
// with its comparison code and "Autorizar". "Fechar", Escape or a press outside close it.
KdDialog {
    id: dialog

    required property DevicesDialogModel dialogModel
    readonly property real windowHeight: parent && parent.Window.window ? parent.Window.height : 600

    objectName: "devicesDialog"
    title: "Autorizar aparelho"
    width: Math.min(440, (parent && parent.Window.window ? parent.Window.width : 440) - 48)
    padding: 24
    topPadding: 8

    contentItem: ColumnLayout {
        spacing: 14

        Label {
            objectName: "devicesDialogText"
            text: "Autorize apenas uma entrada que você iniciou. Confira o mesmo código no novo aparelho."
            wrapMode: Text.WordWrap
            color: Theme.mutedText
            lineHeight: 1.3
            Layout.fillWidth: true
        }

        Label {
            objectName: "devicesEmpty"
            visible: dialog.dialogModel.requests.length === 0
            text: "Nenhum aparelho aguardando."
            wrapMode: Text.WordWrap
            Layout.fillWidth: true
        }

        // The rows scroll once they outgrow what the window leaves for them.
        ScrollView {
            visible: dialog.dialogModel.requests.length > 0
            contentWidth: availableWidth
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(rows.implicitHeight, Math.max(120, dialog.windowHeight - 280))

            Column {
                id: rows
                width: parent.width
                spacing: 8

                Repeater {
                    model: dialog.dialogModel.requests

                    Rectangle {
                        id: request
                        required property var modelData
                        required property int index
                        objectName: "deviceRequest" + index
                        width: rows.width
                        implicitHeight: requestRow.implicitHeight + 20
                        radius: 10
                        color: Theme.surface
                        border.width: 1
                        border.color: Theme.outline

                        RowLayout {
                            id: requestRow
                            anchors.fill: parent
                            anchors.leftMargin: 14
                            anchors.rightMargin: 6
                            spacing: 12

                            IconImage {
                                source: "assets/devices.png"
                                sourceSize.width: 22
                                sourceSize.height: 22
                                color: Theme.mutedText
                                Accessible.ignored: true
                            }
                            ColumnLayout {
                                spacing: 2
                                Layout.fillWidth: true

                                Label {
                                    objectName: "deviceRequestTitle" + request.index
                                    text: request.modelData.title
                                    font.weight: Font.DemiBold
                                    elide: Text.ElideRight
                                    Layout.fillWidth: true
                                }
                                Label {
                                    objectName: "deviceRequestSubtitle" + request.index
                                    text: request.modelData.subtitle
                                    color: Theme.mutedText
                                    wrapMode: Text.WordWrap
                                    Layout.fillWidth: true
                                }
                            }
                            KdButton {
                                objectName: "deviceAuthorize" + request.index
                                kind: "text"
                                text: "Autorizar"
                                // Several rows share the label: the reader names the device too.
                                Accessible.name: text + " " + request.modelData.title
                                Accessible.description: request.modelData.subtitle
                                onClicked: dialog.dialogModel.authorize(request.index)
                            }
                        }
                    }
                }
            }
        }
    }

    // The keyboard starts on the harmless answer: a stray Space must not hand over the vault key.
    footer: DialogCloseFooter {
        buttonName: "devicesClose"
        onCloseRequested: dialog.dialogModel.dismiss()
    }
}
