pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Keldora

// The device PIN dialog, drawn from a PinDialogModel. Both fields take digits only, at most six,
// start masked and carry the copy and show/hide actions; Enter in either field submits. A press
// outside does not close it. The fields are emptied when the dialog goes away.
KdDialog {
    id: dialog

    required property PinDialogModel dialogModel
    readonly property bool createMode: dialogModel ? dialogModel.createMode : false

    function submit() {
        if (dialogModel)
            dialogModel.submit(pinField.text, confirmField.text);
    }

    function emptyFields() {
        pinField.clear();
        confirmField.clear();
    }

    objectName: "pinDialog"
    title: createMode ? "Crie seu PIN" : "Desbloqueie seu cofre"
    width: 360
    anchors.centerIn: parent
    closePolicy: Popup.NoAutoClose

    Component.onCompleted: open()
    Component.onDestruction: emptyFields()
    onOpened: pinField.forceActiveFocus()
    onClosed: {
        emptyFields();
        if (dialogModel)
            dialogModel.cancel();
    }

    Connections {
        target: dialog.dialogModel
        function onFinished() {
            dialog.emptyFields();
            dialog.close();
        }
    }

    // A PIN field: digits only, at most six, masked with "•" until shown by its actions.
    component PinField: TextField {
        id: field
        Layout.fillWidth: true
        passwordCharacter: "•"
        maximumLength: 6
        validator: RegularExpressionValidator {
            regularExpression: /[0-9]{0,6}/
        }
        inputMethodHints: Qt.ImhDigitsOnly | Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
        rightPadding: actions.implicitWidth + 8
        onAccepted: dialog.submit()

        SecretVisibility {
            id: actions
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            field: field
            valueProvider: () => field.text
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 6

        Label {
            Layout.fillWidth: true
            Layout.bottomMargin: 10
            wrapMode: Text.WordWrap
            color: Theme.mutedText
            text: dialog.createMode ? "Este aparelho não usa bloqueio de tela. Escolha 6 números para proteger o Keldora e entrar mais rápido nas próximas vezes." : "Digite o PIN de 6 dígitos que você criou neste aparelho."
        }

        Label {
            text: "PIN de 6 dígitos"
            font.pixelSize: 12
            color: Theme.mutedText
        }
        PinField {
            id: pinField
            objectName: "pinField"
            Accessible.name: "PIN de 6 dígitos"
            KeyNavigation.tab: dialog.createMode ? (confirmField as Item) : (submitButton as Item)
        }

        Label {
            visible: dialog.createMode
            text: "Confirme seu PIN"
            font.pixelSize: 12
            color: Theme.mutedText
        }
        PinField {
            id: confirmField
            objectName: "confirmField"
            visible: dialog.createMode
            Accessible.name: "Confirme seu PIN"
            KeyNavigation.tab: submitButton
        }

        Label {
            objectName: "errorLabel"
            Layout.fillWidth: true
            Layout.topMargin: 4
            visible: text !== ""
            wrapMode: Text.WordWrap
            color: Material.color(Material.Red, Material.Shade200)
            text: dialog.dialogModel ? dialog.dialogModel.errorText : ""
        }
    }

    footer: DialogButtonBox {
        Button {
            objectName: "cancelButton"
            text: "Cancelar"
            flat: true
            onClicked: dialog.dialogModel.cancel()
        }
        Button {
            id: submitButton
            objectName: "submitButton"
            text: dialog.createMode ? "Salvar PIN" : "Desbloquear"
            highlighted: true
            onClicked: dialog.submit()
        }
    }
}
