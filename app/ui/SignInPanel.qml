pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Keldora

// The sign-in and unlock panel shown while the vault is closed. It keeps no state of its own:
// every text and control follows the session controller, and every control calls one of its
// operations.
Flickable {
    id: panel

    required property VaultScreenState screenState
    readonly property VaultScreenState s: screenState
    readonly property bool busy: s.busy

    readonly property var headlines: {
        if (!s.signedIn && s.savedOffer)
            return ["Bom ter você de volta.", "Seu acesso está salvo. Use o desbloqueio do aparelho ou seu PIN do Keldora."];
        if (!s.signedIn)
            return ["Sua vida digital,\nem boas mãos.", "Entre uma vez e mantenha seu acesso salvo. Você escolhe se quer proteger o cofre com PIN ou biometria."];
        if (!s.hasKeyring)
            return ["Um cofre só seu.", "Use sua digital, seu rosto ou seu PIN para continuar."];
        if (s.needsRelease && s.reconnecting)
            return ["Reconecte este aparelho.", "Confirme este aparelho para continuar com suas senhas."];
        if (s.needsRelease)
            return ["Libere seu cofre neste aparelho.", "Confirme este aparelho uma vez. Depois, seu acesso fica salvo."];
        if (s.offline)
            return ["Bem-vindo de volta.", "Seu cofre protegido está disponível mesmo sem conexão."];
        return ["Bem-vindo de volta.", "Use sua digital, seu rosto ou seu PIN para continuar."];
    }

    contentWidth: width
    contentHeight: column.implicitHeight + 56
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar {}

    ColumnLayout {
        id: column
        objectName: "signInPanel"
        width: Math.min(440, panel.width)
        x: (panel.width - width) / 2
        y: 28
        spacing: 0

        Image {
            source: "assets/simbolo.png"
            sourceSize.width: 72
            sourceSize.height: 72
            Layout.preferredWidth: 72
            Layout.preferredHeight: 72
            Layout.bottomMargin: 14
            Accessible.role: Accessible.Graphic
            Accessible.name: "Keldora"
        }
        Label {
            objectName: "headline"
            text: panel.headlines[0]
            font.pixelSize: 30
            font.weight: Font.ExtraBold
            lineHeight: 1.1
            wrapMode: Text.Wrap
            Layout.fillWidth: true
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        Label {
            objectName: "subText"
            text: panel.headlines[1]
            color: Theme.mutedText
            lineHeight: 1.7
            wrapMode: Text.Wrap
            Layout.fillWidth: true
            Layout.topMargin: 8
            Layout.bottomMargin: 18
            Accessible.name: text
        }

        // Not signed in: the saved offer or the sign-in form.
        ColumnLayout {
            visible: !panel.s.signedIn && panel.s.savedOffer
            spacing: 8
            Layout.fillWidth: true

            KdButton {
                objectName: "deviceUnlockButton"
                text: "Desbloquear meu cofre"
                icon.source: "assets/fingerprint.png"
                enabled: !panel.busy
                Layout.fillWidth: true
                onClicked: panel.s.trigger("deviceUnlock")
            }
            KdButton {
                objectName: "openOfflineButton"
                kind: "outlined"
                text: "Abrir cofre offline"
                icon.source: "assets/no_network.png"
                enabled: !panel.busy
                Layout.fillWidth: true
                onClicked: panel.s.trigger("openOffline")
            }
            KdButton {
                objectName: "usePasswordButton"
                kind: "text"
                text: "Usar senha e código de acesso"
                enabled: !panel.busy
                Layout.fillWidth: true
                onClicked: panel.s.usePasswordSignIn()
            }
        }

        ColumnLayout {
            objectName: "signInForm"
            visible: !panel.s.signedIn && !panel.s.savedOffer
            // The form takes the keyboard where typing starts: the e-mail, or the password once
            // the e-mail is known.
            onVisibleChanged: focusFirstField()
            Component.onCompleted: focusFirstField()
            function focusFirstField() {
                if (!visible)
                    return;
                if (panel.s.emailField === "")
                    emailField.input.forceActiveFocus();
                else
                    loginPasswordField.input.forceActiveFocus();
            }
            spacing: 0
            Layout.fillWidth: true

            KdTextField {
                id: emailField
                objectName: "emailField"
                label: "E-mail"
                text: panel.s.emailField
                input.inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                onTextChanged: panel.s.emailField = text
                onAccepted: panel.s.submit()
            }
            KdTextField {
                id: loginPasswordField
                objectName: "loginPasswordField"
                label: "Senha de entrada"
                secret: true
                text: panel.s.loginPasswordField
                onTextChanged: panel.s.loginPasswordField = text
                onAccepted: panel.s.submit()
            }
            // Two segments, exactly one selected: the second factor of the sign-in.
            Rectangle {
                objectName: "secondFactorChoice"
                radius: 10
                color: "transparent"
                border.width: 1
                border.color: Theme.outline
                implicitHeight: 44
                Layout.fillWidth: true
                Layout.bottomMargin: 16

                RowLayout {
                    anchors.fill: parent
                    anchors.margins: 3
                    spacing: 3

                    Repeater {
                        model: [{
                                "label": "Autenticador",
                                "email": false
                            }, {
                                "label": "E-mail",
                                "email": true
                            }]
                        delegate: AbstractButton {
                            id: segment
                            required property var modelData
                            readonly property bool selected: panel.s.emailCodeMode === modelData.email
                            objectName: modelData.email ? "emailSegment" : "authenticatorSegment"
                            text: modelData.label
                            enabled: !panel.busy
                            focusPolicy: Qt.StrongFocus
                            Layout.fillWidth: true
                            Layout.fillHeight: true
                            Accessible.role: Accessible.RadioButton
                            Accessible.name: text
                            Accessible.checked: selected
                            onClicked: panel.s.emailCodeMode = modelData.email
                            Keys.onSpacePressed: clicked()

                            background: Rectangle {
                                radius: 8
                                color: segment.selected ? Theme.accent : (segment.hovered ? Theme.surfaceHigh : "transparent")
                                opacity: segment.enabled ? 1 : 0.5
                                border.width: segment.visualFocus ? 2 : 0
                                border.color: Theme.text
                            }
                            contentItem: Label {
                                text: segment.text
                                horizontalAlignment: Text.AlignHCenter
                                verticalAlignment: Text.AlignVCenter
                                font.weight: Font.DemiBold
                                color: segment.selected ? "#062117" : Theme.text
                            }
                        }
                    }
                }
            }
            KdTextField {
                objectName: "codeField"
                visible: !panel.s.emailCodeMode || panel.s.emailCodeRequested
                label: panel.s.emailCodeMode ? "Código recebido por e-mail" : "Código do autenticador, se ativado"
                text: panel.s.codeField
                input.inputMethodHints: Qt.ImhDigitsOnly | Qt.ImhNoPredictiveText
                onTextChanged: panel.s.codeField = text
                onAccepted: panel.s.submit()
            }
            KdButton {
                objectName: "loginButton"
                text: panel.s.emailCodeMode && !panel.s.emailCodeRequested ? "Enviar código por e-mail" : "Entrar na conta →"
                enabled: !panel.busy
                Layout.fillWidth: true
                onClicked: panel.s.trigger("login")
            }
            KdButton {
                objectName: "resendCodeButton"
                kind: "text"
                visible: panel.s.emailCodeRequested
                text: "Enviar outro código"
                enabled: !panel.busy
                Layout.fillWidth: true
                onClicked: panel.s.trigger("sendEmailCode")
            }
            KdButton {
                objectName: "formOfflineButton"
                kind: "outlined"
                text: "Abrir cofre offline"
                icon.source: "assets/no_network.png"
                enabled: !panel.busy
                Layout.fillWidth: true
                Layout.topMargin: 8
                onClicked: panel.s.trigger("openOffline")
            }
            KdButton {
                objectName: "signupButton"
                kind: "text"
                text: "Criar minha conta ↗"
                enabled: !panel.busy
                Layout.fillWidth: true
                onClicked: panel.s.trigger("openSignupWebsite")
            }
        }

        // Signed in: creating or opening the vault on this device.
        ColumnLayout {
            visible: panel.s.signedIn
            spacing: 8
            Layout.fillWidth: true

            KdButton {
                objectName: "createVaultButton"
                visible: !panel.s.hasKeyring
                text: "Criar cofre neste dispositivo"
                icon.source: "assets/fingerprint.png"
                enabled: !panel.busy
                Layout.fillWidth: true
                onClicked: panel.s.trigger("unlock")
            }
            KdButton {
                objectName: "deviceUnlockSignedInButton"
                visible: panel.s.hasKeyring && panel.s.savedAccess && (panel.s.vaultReady || panel.s.offline)
                text: "Desbloquear dispositivo"
                icon.source: "assets/fingerprint.png"
                enabled: !panel.busy
                Layout.fillWidth: true
                onClicked: panel.s.trigger("deviceUnlock")
            }
            KdButton {
                objectName: "signedInOfflineButton"
                kind: "text"
                visible: panel.s.hasKeyring && panel.s.savedAccess && panel.s.vaultReady && !panel.s.offline
                text: "Abrir cofre offline"
                icon.source: "assets/no_network.png"
                enabled: !panel.busy
                Layout.fillWidth: true
                onClicked: panel.s.trigger("openOffline")
            }
            KdButton {
                objectName: "recoverVaultButton"
                kind: "text"
                visible: panel.s.hasKeyring
                text: panel.s.offline ? "Usar senha ou chave de recuperação" : "Não consigo acessar outro dispositivo"
                enabled: !panel.busy
                Layout.fillWidth: true
                onClicked: panel.s.trigger("recoverVaultAccess")
            }
        }

        KdButton {
            objectName: "signOutButton"
            kind: "text"
            visible: panel.s.signedIn || panel.s.savedAccess
            text: "Sair da conta"
            icon.source: "assets/sign_out.png"
            enabled: !panel.busy
            Layout.fillWidth: true
            Layout.topMargin: 20
            onClicked: panel.s.trigger("signOut")
        }
    }
}
