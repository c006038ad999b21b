import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Keldora

// "Sobre o Keldora": the product, its version, what protects the vault, and two website pages.
KdDialog {
    id: dialog

    required property AboutDialogModel dialogModel

    objectName: "aboutDialog"
    title: "Sobre o Keldora"
    width: 440
    footer: DialogCloseFooter {
        buttonName: "aboutClose"
        onCloseRequested: dialog.dialogModel.dismiss()
    }

    contentItem: ColumnLayout {
        spacing: 12

        RowLayout {
            spacing: 12
            Image {
                source: "assets/simbolo.png"
                sourceSize.width: 48
                sourceSize.height: 48
                Layout.preferredWidth: 48
                Layout.preferredHeight: 48
                Accessible.ignored: true
            }
            ColumnLayout {
                spacing: 2
                Label {
                    text: "Keldora"
                    font.pixelSize: 19
                    font.weight: Font.ExtraBold
                }
                Label {
                    objectName: "aboutVersion"
                    text: "Versão " + dialog.dialogModel.version
                    color: Theme.mutedText
                }
            }
        }
        Label {
            objectName: "aboutText"
            text: "O desbloqueio do dispositivo protege a chave do cofre e a sessão salva. Após sincronizar, o cache cifrado permite consultar seus acessos offline. A auditoria independente está pendente."
            wrapMode: Text.Wrap
            lineHeight: 1.4
            Layout.fillWidth: true
            Layout.preferredWidth: 400
        }
        RowLayout {
            spacing: 4
            KdButton {
                objectName: "privacyLink"
                kind: "text"
                text: "Política de privacidade"
                icon.source: "assets/external.png"
                onClicked: dialog.dialogModel.openPrivacyPage()
            }
            KdButton {
                objectName: "helpLink"
                kind: "text"
                text: "Ajuda e suporte"
                icon.source: "assets/external.png"
                onClicked: dialog.dialogModel.openHelpPage()
            }
        }
    }
}
