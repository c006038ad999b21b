import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Keldora

// A question with a cancelling and a confirming answer (ConfirmDialogModel). Enter confirms (the
// confirming button is the default); Escape or a press outside closes it without an answer. With
// a fingerprint, the code to compare and the box that says it was compared come below the text;
// the confirming button waits for the box.
KdDialog {
    id: dialog

    required property ConfirmDialogModel dialogModel

    objectName: "confirmDialog"
    title: dialogModel.title
    readonly property bool comparing: dialogModel.fingerprint !== ""

    width: Math.min(460, (parent && parent.Window.window ? parent.Window.width : 460) - 48)
    padding: 24
    topPadding: 8
    focus: true
    // The confirming button holds the keyboard first, or the box it waits for; Enter presses the
    // button that holds it, and confirms from the box once it is ticked.
    onOpened: (comparing ? comparedBox : confirmButton).forceActiveFocus()

    contentItem: ColumnLayout {
        spacing: 14

        Label {
            objectName: "confirmDialogText"
            text: dialog.dialogModel.text
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            lineHeight: 1.3
            color: Theme.mutedText
            Layout.fillWidth: true
        }
        FingerprintText {
            objectName: "confirmDialogFingerprint"
            visible: dialog.comparing
            text: dialog.dialogModel.fingerprint
        }
        CheckBox {
            id: comparedBox
            objectName: "confirmDialogCompared"
            visible: dialog.comparing
            text: "Conferi o código com a pessoa correta."
            checked: dialog.dialogModel.compared
            Accessible.name: text
            Layout.fillWidth: true
            Layout.leftMargin: -8
            onToggled: dialog.dialogModel.compared = checked
            Keys.onReturnPressed: dialog.dialogModel.confirm()
            Keys.onEnterPressed: dialog.dialogModel.confirm()
        }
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
            enabled: dialog.dialogModel.canConfirm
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
