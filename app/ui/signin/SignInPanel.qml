pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Keldora

// The sign-in and unlock panel shown while the vault is closed. It keeps no state of its own:
// what it shows follows the session controller's sign-in panel model, the fields follow the
// controller, and every control calls one of the controller's operations.
Flickable {
    id: panel

    required property VaultScreenState screenState
    readonly property VaultScreenState s: screenState
    readonly property bool busy: s.busy
    readonly property SignInPanelModel shows: s.signInPanel
    readonly property bool sideBySide: width >= 900

    contentWidth: width
    contentHeight: column.implicitHeight + 56
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar {}

    // Side by side in a wide window (the welcome on the left, the controls on the right), so that
    // the whole form fits the default window; one column of at most 440 pixels otherwise.
    GridLayout {
        id: column
        objectName: "signInPanel"
        columns: panel.sideBySide ? 2 : 1
        columnSpacing: 64
        rowSpacing: 0
        width: panel.sideBySide ? Math.min(944, panel.width - 48) : Math.min(440, panel.width)
        x: (panel.width - width) / 2
        y: 28

        ColumnLayout {
            objectName: "signInWelcome"
            spacing: 0
            Layout.alignment: Qt.AlignTop
            Layout.topMargin: panel.sideBySide ? 40 : 0
            Layout.fillWidth: true
            Layout.preferredWidth: 440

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
                text: panel.shows.headline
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
                text: panel.shows.subText
                color: Theme.mutedText
                lineHeight: 1.7
                wrapMode: Text.Wrap
                Layout.fillWidth: true
                Layout.topMargin: 8
                Layout.bottomMargin: 18
                Accessible.name: text
            }
        }

        ColumnLayout {
            objectName: "signInControls"
            spacing: 0
            Layout.alignment: Qt.AlignTop
            Layout.fillWidth: true
            Layout.preferredWidth: 440

            KdButton {
                objectName: "forgotPasswordButton"
                visible: panel.shows.forgotPasswordShown
                kind: "text"
                text: "Esqueci a senha da conta"
                enabled: !panel.busy
                leftPadding: 0
                Layout.alignment: Qt.AlignLeft
                Layout.topMargin: panel.sideBySide ? 0 : -10
                Layout.bottomMargin: 8
                onClicked: panel.s.requestAccountRecovery()
            }

            // Not signed in: the saved offer or the sign-in form.
            ColumnLayout {
                visible: panel.shows.savedOfferShown
                spacing: 8
                Layout.fillWidth: true

                KdButton {
                    objectName: "deviceUnlockButton"
                    text: "Desbloquear meu cofre"
                    icon.source: "assets/fingerprint.png"
                    enabled: !panel.busy
                    Layout.fillWidth: true
                    onClicked: panel.s.requestDeviceUnlock()
                }
                KdButton {
                    objectName: "openOfflineButton"
                    kind: "outlined"
                    text: "Abrir cofre offline"
                    icon.source: "assets/no_network.png"
                    enabled: !panel.busy
                    Layout.fillWidth: true
                    onClicked: panel.s.requestOfflineAccess()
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
                visible: panel.shows.signInFormShown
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
                    visible: panel.shows.codeFieldShown
                    label: panel.shows.codeFieldLabel
                    text: panel.s.codeField
                    input.inputMethodHints: Qt.ImhDigitsOnly | Qt.ImhNoPredictiveText
                    onTextChanged: panel.s.codeField = text
                    onAccepted: panel.s.submit()
                }
                KdButton {
                    objectName: "loginButton"
                    text: panel.shows.loginButtonText
                    enabled: !panel.busy
                    Layout.fillWidth: true
                    onClicked: panel.s.requestLogin()
                }
                KdButton {
                    objectName: "resendCodeButton"
                    kind: "text"
                    visible: panel.shows.resendCodeShown
                    text: "Enviar outro código"
                    enabled: !panel.busy
                    Layout.fillWidth: true
                    onClicked: panel.s.requestEmailCode()
                }
                KdButton {
                    objectName: "approvalButton"
                    kind: "outlined"
                    text: panel.shows.approvalButtonText
                    icon.source: "assets/devices.png"
                    enabled: !panel.busy
                    Layout.fillWidth: true
                    Layout.topMargin: 8
                    onClicked: panel.s.requestLoginApproval()
                }
                // Left enabled while busy: a check that hangs must not keep the request alive.
                KdButton {
                    objectName: "abandonApprovalButton"
                    kind: "text"
                    visible: panel.shows.abandonApprovalShown
                    text: "Cancelar solicitação"
                    Layout.fillWidth: true
                    onClicked: panel.s.abandonLoginApproval()
                }
                KdButton {
                    objectName: "formOfflineButton"
                    kind: "outlined"
                    text: "Abrir cofre offline"
                    icon.source: "assets/no_network.png"
                    enabled: !panel.busy
                    Layout.fillWidth: true
                    onClicked: panel.s.requestOfflineAccess()
                }
                KdButton {
                    objectName: "signupButton"
                    kind: "text"
                    text: "Criar minha conta ↗"
                    enabled: !panel.busy
                    Layout.fillWidth: true
                    onClicked: panel.s.requestSignupPage()
                }
            }

            // Signed in: creating or opening the vault on this device.
            ColumnLayout {
                visible: panel.shows.vaultActionsShown
                spacing: 8
                Layout.fillWidth: true

                KdButton {
                    objectName: "createVaultButton"
                    visible: panel.shows.createVaultShown
                    text: "Criar cofre neste dispositivo"
                    icon.source: "assets/fingerprint.png"
                    enabled: !panel.busy
                    Layout.fillWidth: true
                    onClicked: panel.s.requestUnlock()
                }
                KdButton {
                    objectName: "deviceUnlockSignedInButton"
                    visible: panel.shows.deviceUnlockShown
                    text: "Desbloquear dispositivo"
                    icon.source: "assets/fingerprint.png"
                    enabled: !panel.busy
                    Layout.fillWidth: true
                    onClicked: panel.s.requestDeviceUnlock()
                }
                KdButton {
                    objectName: "signedInOfflineButton"
                    kind: "text"
                    visible: panel.shows.signedInOfflineShown
                    text: "Abrir cofre offline"
                    icon.source: "assets/no_network.png"
                    enabled: !panel.busy
                    Layout.fillWidth: true
                    onClicked: panel.s.requestOfflineAccess()
                }
                KdButton {
                    objectName: "pairingButton"
                    kind: "outlined"
                    visible: panel.shows.pairingButtonShown
                    text: panel.shows.pairingButtonText
                    icon.source: "assets/devices.png"
                    enabled: !panel.busy
                    Layout.fillWidth: true
                    onClicked: panel.s.requestPairing()
                }
                // The pending pairing: where to approve it, its comparison code set in bold.
                Label {
                    objectName: "pairingText"
                    visible: panel.shows.pairingShown
                    text: panel.shows.pairingText.replace(panel.shows.pairingCode, "<b>" + panel.shows.pairingCode + "</b>")
                    textFormat: Text.StyledText
                    wrapMode: Text.Wrap
                    lineHeight: 1.4
                    padding: 14
                    Layout.fillWidth: true
                    Accessible.role: Accessible.StaticText
                    Accessible.name: panel.shows.pairingText
                    background: Rectangle {
                        radius: 10
                        color: Theme.surface
                        border.width: 1
                        border.color: Theme.outline
                    }
                }
                KdButton {
                    objectName: "cancelPairingButton"
                    kind: "text"
                    visible: panel.shows.pairingShown
                    text: "Cancelar autorização"
                    enabled: !panel.busy
                    Layout.fillWidth: true
                    onClicked: panel.s.cancelPairing()
                }
                KdButton {
                    objectName: "recoverVaultButton"
                    kind: "text"
                    visible: panel.shows.recoverVaultShown
                    text: panel.shows.recoverVaultText
                    enabled: !panel.busy
                    Layout.fillWidth: true
                    onClicked: panel.s.requestVaultRecovery()
                }
            }

            KdButton {
                objectName: "signOutButton"
                kind: "text"
                visible: panel.shows.signOutShown
                text: "Sair da conta"
                icon.source: "assets/sign_out.png"
                enabled: !panel.busy
                Layout.fillWidth: true
                Layout.topMargin: 20
                onClicked: panel.s.requestSignOut()
            }
        }
    }
}
