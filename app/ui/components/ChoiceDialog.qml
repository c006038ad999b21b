pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Keldora

// A titled list of options (ChoiceDialogModel); choosing one closes the dialog with it.
KdDialog {
    id: dialog

    required property ChoiceDialogModel dialogModel

    objectName: "choiceDialog"
    title: dialogModel.title
    width: 360
    padding: 8

    contentItem: ColumnLayout {
        spacing: 0
        Label {
            objectName: "choiceText"
            visible: text !== ""
            text: dialog.dialogModel.text
            wrapMode: Text.Wrap
            opacity: 0.8
            Layout.fillWidth: true
            Layout.margins: 8
            Layout.bottomMargin: 12
        }
        Repeater {
            model: dialog.dialogModel.options
            delegate: ItemDelegate {
                required property var modelData
                required property int index
                objectName: "choiceOption" + index
                text: modelData.label
                Layout.fillWidth: true
                Accessible.name: modelData.label
                onClicked: dialog.dialogModel.choose(index)
                Component.onCompleted: if (index === 0)
                    forceActiveFocus()
            }
        }
    }
}
