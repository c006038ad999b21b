import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Keldora

// The page that deletes the account (AccountDeletionScreenModel), over the whole main screen:
// what goes and what stays, then, once a code was sent, the code and the word "EXCLUIR". The
// fields are checked only when the deletion is confirmed. "Voltar" and Escape close it, never
// while busy.
KdDialog {
    id: page

    required property AccountDeletionScreenModel dialogModel
    readonly property AccountDeletionScreenModel deletion: dialogModel
    readonly property bool busy: deletion.busy

    function submit() {
        deletion.submit(codeField.text, confirmationField.text);
    }

    objectName: "accountDeletionScreen"
    width: parent && parent.Window.window ? parent.Window.width : 1280
    height: parent && parent.Window.window ? parent.Window.height : 800
    padding: 0
    closePolicy: Popup.NoAutoClose
    focus: true
    background: Rectangle {
        color: Theme.background
    }

    // The page may open after a code was already asked for (its opening transition is slow
    // under load); the code field keeps the focus then.
    onOpened: {
        if (!page.deletion.hasChallenge)
            mainButton.forceActiveFocus();
    }

    // A sent code is typed next: the field takes the focus once it takes input again (it is
    // disabled while the request that sent the code is still ending), after the change that shows
    // it has been laid out.
    property bool codeFocusPending: false
    function focusCodeWhenReady() {
        if (!page.codeFocusPending || page.busy)
            return;
        page.codeFocusPending = false;
        codeFocusTimer.start();
    }
    Timer {
        id: codeFocusTimer
        interval: 0
        onTriggered: codeField.input.forceActiveFocus()
    }
    onBusyChanged: page.focusCodeWhenReady()
    Connections {
        target: page.deletion
        function onChallengeChanged() {
            page.codeFocusPending = page.deletion.hasChallenge;
            page.focusCodeWhenReady();
        }
    }

    Shortcut {
        sequence: "Escape"
        enabled: page.opened && !page.busy
        onActivated: page.deletion.back()
    }

    header: ToolBar {
        Material.background: Theme.background
        Material.elevation: 0
        implicitHeight: 56
        leftPadding: 8

        RowLayout {
            anchors.fill: parent
            spacing: 6
            KdIconButton {
                objectName: "accountDeletionBackIcon"
                tip: "Voltar"
                icon.source: "assets/chevron.png"
                rotation: 180
                enabled: !page.busy
                onClicked: page.deletion.back()
            }
            Label {
                text: "Excluir minha conta"
                font.pixelSize: 19
                font.weight: Font.Bold
                Layout.fillWidth: true
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
        }
    }

    // A paragraph of the page.
    component Paragraph: Label {
        wrapMode: Text.WordWrap
        lineHeight: 1.4
        Layout.fillWidth: true
        Layout.bottomMargin: 12
    }

    // A field's check message, in the error colour.
    component FieldMessage: Label {
        Layout.fillWidth: true
        Layout.topMargin: 4
        Layout.bottomMargin: 10
        visible: text !== ""
        wrapMode: Text.WordWrap
        font.pixelSize: 12
        color: Theme.error
    }

    contentItem: ScrollView {
        id: scroller
        contentWidth: availableWidth
        clip: true

        ColumnLayout {
            width: Math.min(600, scroller.availableWidth - 48)
            x: (scroller.availableWidth - width) / 2
            spacing: 0

            Item {
                Layout.preferredHeight: 16
            }
            Label {
                text: "Exclusão permanente"
                font.pixelSize: 24
                font.weight: Font.ExtraBold
                Layout.fillWidth: true
                Layout.bottomMargin: 14
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Paragraph {
                text: "Seu cofre pessoal, histórico, chaves, contatos de acesso e pastas compartilhadas que pertencem a você serão apagados. Outras pessoas perderão o acesso a essas pastas. Esta ação não pode ser desfeita."
            }
            Paragraph {
                color: Theme.mutedText
                text: "Registros financeiros e de auditoria necessários e backups protegidos seguem os prazos de conservação aplicáveis. Cópias exportadas ou salvas em outros aparelhos não podem ser apagadas remotamente."
            }
            Paragraph {
                color: Theme.mutedText
                text: "Guarde os dados que deseja manter e confira os compartilhamentos antes de continuar."
                Layout.bottomMargin: 20
            }

            ColumnLayout {
                objectName: "accountDeletionChallenge"
                visible: page.deletion.hasChallenge
                spacing: 0
                Layout.fillWidth: true

                Paragraph {
                    objectName: "accountDeletionSentTo"
                    text: page.deletion.challengeText
                }
                KdTextField {
                    id: codeField
                    objectName: "accountDeletionCode"
                    label: "Código recebido por e-mail"
                    enabled: !page.busy
                    input.maximumLength: 6
                    input.inputMethodHints: Qt.ImhDigitsOnly | Qt.ImhNoPredictiveText
                    Layout.bottomMargin: 0
                    KeyNavigation.tab: confirmationField.input
                    onAccepted: page.submit()
                }
                FieldMessage {
                    objectName: "accountDeletionCodeMessage"
                    text: page.deletion.codeMessage
                }
                Item {
                    visible: page.deletion.codeMessage === ""
                    Layout.preferredHeight: 12
                }
                KdTextField {
                    id: confirmationField
                    objectName: "accountDeletionConfirmation"
                    label: "Digite EXCLUIR"
                    enabled: !page.busy
                    Layout.bottomMargin: 0
                    onAccepted: page.submit()
                }
                FieldMessage {
                    objectName: "accountDeletionConfirmationMessage"
                    text: page.deletion.confirmationMessage
                }
                KdButton {
                    objectName: "accountDeletionResend"
                    kind: "text"
                    text: "Enviar outro código"
                    enabled: !page.busy
                    leftPadding: 0
                    Layout.alignment: Qt.AlignLeft
                    onClicked: page.deletion.resend()
                }
            }

            Label {
                objectName: "accountDeletionError"
                visible: text !== ""
                text: page.deletion.errorText
                color: Theme.error
                wrapMode: Text.WordWrap
                Layout.fillWidth: true
                Layout.topMargin: 8
                Layout.bottomMargin: 8
            }

            KdButton {
                id: mainButton
                objectName: "accountDeletionSubmit"
                enabled: !page.busy
                text: page.busy ? "Processando…" : (page.deletion.hasChallenge ? "Excluir permanentemente" : "Enviar código de confirmação")
                Layout.fillWidth: true
                Layout.topMargin: 8
                onClicked: page.submit()
            }
            KdButton {
                objectName: "accountDeletionBack"
                kind: "text"
                text: "Voltar"
                enabled: !page.busy
                Layout.fillWidth: true
                onClicked: page.deletion.back()
            }
            Item {
                Layout.preferredHeight: 24
            }
        }
    }
}
