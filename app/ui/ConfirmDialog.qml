import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Keldora

// A question with a cancelling and a confirming answer (ConfirmDialogModel). Enter confirms (the
// confirming button is the default); Escape or a press outside closes it without an answer.
KdDialog {
    id: dialog

    required property ConfirmDialogModel dialogModel

    objectName: "confirmDialog"
    title: dialogModel.title
    width: Math.min(480, (parent && parent.Window.window ? parent.Window.width : 480) - 48)
    padding: 24
    topPadding: 8
    focus: true
    // The confirming button holds the keyboard first; Enter presses the button that holds it.
    onOpened: confirmButton.forceActiveFocus()

    contentItem: Label {
        objectName: "confirmDialogText"
        text: dialog.dialogModel.text
        textFormat: Text.PlainText
        wrapMode: Text.WordWrap
        lineHeight: 1.3
        color: Theme.mutedText
    }

    footer: RowLayout {
        spacing: 8
        Item {
            Layout.fillWidth: true
        }
        Button {
            objectName: "confirmDialogCancel"
            text: dialog.dialogModel.cancelLabel
            flat: true
            font.capitalization: Font.MixedCase
            Layout.bottomMargin: 12
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
            onClicked: dialog.dialogModel.cancel()
        }
        Button {
            id: confirmButton
            objectName: "confirmDialogConfirm"
            text: dialog.dialogModel.confirmLabel
            highlighted: true
            font.capitalization: Font.MixedCase
            // Dark text on the bright green reads better than white.
            contentItem: Label {
                text: confirmButton.text
                font: confirmButton.font
                color: Theme.background
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            Layout.rightMargin: 16
            Layout.bottomMargin: 12
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
            onClicked: dialog.dialogModel.confirm()
        }
    }
}
