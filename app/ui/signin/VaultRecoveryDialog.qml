import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Keldora

// Asks for the recovery key or, when the vault has one, the vault password
// (VaultRecoveryDialogModel). A press outside closes it without a result.
KdDialog {
    id: dialog

    required property VaultRecoveryDialogModel dialogModel

    objectName: "vaultRecoveryDialog"
    title: "Recuperar acesso ao cofre"
    width: 380
    padding: 24
    topPadding: 8

    function submit() {
        if (dialogModel.submit(secretField.text))
            secretField.clear();
    }

    onClosed: secretField.clear()

    contentItem: ColumnLayout {
        spacing: 14

        Label {
            text: "Suas senhas serão preservadas. Use a chave de recuperação que você guardou ao configurar o cofre."
            wrapMode: Text.WordWrap
            color: Theme.mutedText
            lineHeight: 1.3
            Layout.fillWidth: true
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 4
            TextField {
                id: secretField
                objectName: "vaultRecoverySecret"
                placeholderText: dialog.dialogModel.fieldLabel
                Accessible.name: dialog.dialogModel.fieldLabel
                inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText | Qt.ImhSensitiveData
                Layout.fillWidth: true
                focus: true
                onAccepted: dialog.submit()
            }
            SecretVisibility {
                field: secretField
                valueProvider: function () {
                    return secretField.text;
                }
            }
        }

        Button {
            objectName: "vaultRecoverySwitch"
            visible: dialog.dialogModel.passwordModeAllowed
            text: dialog.dialogModel.switchLabel
            flat: true
            onClicked: {
                dialog.dialogModel.switchMode();
                secretField.clear();
                secretField.forceActiveFocus();
            }
        }

        Label {
            text: "Se outro aparelho ainda abre o cofre, ele também pode autorizar este acesso."
            wrapMode: Text.WordWrap
            color: Theme.mutedText
            Layout.fillWidth: true
        }
    }

    footer: RowLayout {
        spacing: 8
        Item {
            Layout.fillWidth: true
        }
        Button {
            objectName: "vaultRecoveryClose"
            text: "Fechar"
            flat: true
            Layout.bottomMargin: 12
            onClicked: dialog.dialogModel.dismiss()
        }
        Button {
            objectName: "vaultRecoverySubmit"
            text: "Recuperar acesso"
            highlighted: true
            Layout.rightMargin: 16
            Layout.bottomMargin: 12
            onClicked: dialog.submit()
        }
    }
}
