import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Keldora

// "Minha identidade" (IdentityDialogModel): the user's own comparison code. "Fechar", Enter and
// Escape close it.
KdDialog {
    id: dialog

    required property IdentityDialogModel dialogModel
    readonly property KdTheme theme: KdTheme {
        workspace: true
    }

    objectName: "identityDialog"
    title: "Minha identidade"
    width: Math.min(450, (parent && parent.Window.window ? parent.Window.width : 450) - 48)
    padding: 24
    topPadding: 8
    font: theme.font
    focus: true
    onOpened: closeButton.forceActiveFocus()

    contentItem: ColumnLayout {
        spacing: 14

        Label {
            objectName: "identityText"
            text: "Compare este código com quem vai compartilhar com você. É o mesmo nos seus aparelhos."
            wrapMode: Text.WordWrap
            lineHeight: 1.3
            color: Theme.mutedText
            Layout.fillWidth: true
        }
        FingerprintText {
            objectName: "identityFingerprint"
            text: dialog.dialogModel.fingerprint
        }
    }

    footer: RowLayout {
        Item {
            Layout.fillWidth: true
        }
        KdButton {
            id: closeButton
            objectName: "identityClose"
            kind: "text"
            minimumHeight: dialog.theme.buttonMinHeight
            text: "Fechar"
            Layout.rightMargin: 16
            Layout.bottomMargin: 12
            Keys.onReturnPressed: clicked()
            Keys.onEnterPressed: clicked()
            onClicked: dialog.dialogModel.dismiss()
        }
    }
}
