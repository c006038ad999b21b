import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Keldora

// The entry editor's "Dados" tab: name, favourite, kind and folders, then the texts of the kind.
ColumnLayout {
    id: tab

    required property EntryEditorModel editor
    readonly property color favoriteColor: "#F2C14E"

    spacing: 14

    function focusTitle() {
        titleField.input.forceActiveFocus();
    }

    KdFieldGroup {
        Layout.fillWidth: true
        title: "Detalhes do acesso"

        EntryEditorField {
            id: titleField
            editor: tab.editor
            key: "title"
            label: "Nome do acesso *"
            hint: "Ex.: E-mail do trabalho"
        }

        RowLayout {
            spacing: 8

            KdIconButton {
                objectName: "entryEditorFavorite"
                icon.source: tab.editor.favorite ? "assets/star_filled.png" : "assets/star.png"
                icon.color: tab.editor.favorite ? tab.favoriteColor : Theme.text
                icon.width: 20
                icon.height: 20
                tip: "Favorito"
                Accessible.checkable: true
                Accessible.checked: tab.editor.favorite
                onClicked: tab.editor.toggleFavorite()
            }

            KdCompactMenu {
                objectName: "entryEditorKind"
                label: tab.editor.kindLabel
                currentId: tab.editor.kind
                options: [
                    KdMenuOption {
                        optionId: "login"
                        title: "Login"
                        icon: "assets/key.png"
                    },
                    KdMenuOption {
                        optionId: "note"
                        title: "Nota segura"
                        icon: "assets/note.png"
                    },
                    KdMenuOption {
                        optionId: "card"
                        title: "Cartão"
                        icon: "assets/card.png"
                    },
                    KdMenuOption {
                        optionId: "identity"
                        title: "Identidade"
                        icon: "assets/identity.png"
                    }
                ]
                onSelected: optionId => tab.editor.kind = optionId
            }

            Button {
                objectName: "entryEditorFolders"
                visible: tab.editor.folderButtonShown
                enabled: !tab.editor.saving
                flat: true
                text: tab.editor.folderLabel
                icon.source: "assets/folder.png"
                icon.width: 18
                icon.height: 18
                font.capitalization: Font.MixedCase
                Accessible.name: "Pastas: " + text
                onClicked: tab.editor.chooseFolders()
            }

            Item {
                Layout.fillWidth: true
            }
        }
    }

    KdFieldGroup {
        Layout.fillWidth: true
        visible: tab.editor.kind === "login"
        title: "Credenciais de acesso"

        EntryEditorField {
            editor: tab.editor
            key: "username"
            label: "Usuário ou e-mail"
        }

        EntryEditorField {
            editor: tab.editor
            key: "password"
            label: "Senha"
            secret: true
            revealed: tab.editor.showSecrets
            onToggled: tab.editor.showSecrets = !tab.editor.showSecrets

            KdIconButton {
                objectName: "entryEditorGenerate"
                enabled: !tab.editor.saving
                icon.source: "assets/generate.png"
                tip: "Gerar senha"
                onClicked: tab.editor.generatePassword()
            }
            KdIconButton {
                objectName: "entryEditorGeneratorOptions"
                enabled: !tab.editor.saving
                icon.source: "assets/tune.png"
                tip: "Opções do gerador"
                onClicked: tab.editor.openGenerator()
            }
        }

        PasswordStrengthMeter {
            objectName: "entryEditorStrength"
            visible: tab.editor.passwordStrength >= 0
            score: tab.editor.passwordStrength
            label: tab.editor.passwordStrengthLabel
        }
    }

    EntryEditorSection {
        Layout.fillWidth: true
        visible: tab.editor.kind === "login"
        objectName: "entryEditorTotp"
        title: "Autenticador TOTP"
        subtitle: tab.editor.totpSubtitle

        EntryEditorField {
            editor: tab.editor
            Layout.fillWidth: true
            key: "totp"
            label: "Chave do autenticador"
            hint: "Base32 ou otpauth://"
            secret: true
            copyable: false
            editableWhileSaving: true
            revealed: tab.editor.showKey
            toggleTip: "Mostrar / ocultar chave"
            onToggled: tab.editor.showKey = !tab.editor.showKey
        }
    }

    KdFieldGroup {
        Layout.fillWidth: true
        visible: tab.editor.kind === "card"
        title: "Dados do cartão"

        EntryEditorField {
            editor: tab.editor
            key: "cardholder"
            label: "Nome no cartão"
        }
        EntryEditorField {
            editor: tab.editor
            key: "card_number"
            label: "Número do cartão"
        }
        EntryEditorField {
            editor: tab.editor
            key: "card_expiry"
            label: "Validade MM/AA"
        }
        EntryEditorField {
            editor: tab.editor
            key: "card_cvv"
            label: "Código de segurança"
            secret: true
            revealed: tab.editor.showSecrets
            onToggled: tab.editor.showSecrets = !tab.editor.showSecrets
        }
    }

    KdFieldGroup {
        Layout.fillWidth: true
        visible: tab.editor.kind === "identity"
        title: "Identidade"

        EntryEditorField {
            editor: tab.editor
            key: "full_name"
            label: "Nome completo"
        }
        EntryEditorField {
            editor: tab.editor
            key: "document"
            label: "Documento"
        }
        EntryEditorField {
            editor: tab.editor
            key: "email"
            label: "E-mail"
        }
        EntryEditorField {
            editor: tab.editor
            key: "phone"
            label: "Telefone"
        }
        EntryEditorField {
            editor: tab.editor
            key: "address"
            label: "Endereço"
        }
    }

    EntryEditorNotes {
        Layout.fillWidth: true
        visible: tab.editor.kind === "note"
        editor: tab.editor
        label: "Nota segura"
        lines: 8
    }
}
