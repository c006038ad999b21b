import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Keldora

// The shared controls on one screen, for the offscreen tests and for screenshots.
Rectangle {
    id: scene

    property alias noticeText: layer.text
    property alias noticeError: layer.error
    readonly property int noticeFadeMs: Theme.noticeFadeMs
    readonly property KdTheme workspaceTheme: KdTheme {
        workspace: true
        touchSize: scene.width < 600
    }
    property string chosenOption
    property int choices: 0

    width: 960
    height: 640
    color: Theme.background
    Material.theme: Material.Dark
    Material.primary: Theme.accent
    Material.accent: Theme.accent

    NoticeLayer {
        id: layer
        objectName: "noticeLayer"
        anchors.fill: parent

        Column {
            x: 32
            y: 32
            width: 440
            spacing: 18

            Row {
                spacing: 12

                KdCompactMenu {
                    objectName: "folderMenu"
                    label: "Todas as pastas e coleções"
                    theme: scene.workspaceTheme
                    currentId: "personal"
                    options: [
                        KdMenuOption {
                            title: "Cofre pessoal"
                        },
                        KdMenuOption {
                            optionId: "all"
                            title: "Todos os itens"
                        },
                        KdMenuOption {
                            optionId: "personal"
                            title: "Pessoal"
                        },
                        KdMenuOption {
                            title: "Compartilhados"
                        },
                        KdMenuOption {
                            optionId: "team"
                            title: "Equipe financeira"
                        }
                    ]
                    onSelected: optionId => {
                        scene.chosenOption = optionId;
                        scene.choices += 1;
                    }
                }
                KdCompactMenu {
                    objectName: "compactFolderMenu"
                    label: "Filtrar por pasta"
                    iconSource: "qrc:/Keldora/assets/expand.png"
                    compact: true
                    currentId: "nothing-matches"
                    options: [
                        KdMenuOption {
                            optionId: "all"
                            title: "Todos os itens"
                        }
                    ]
                }
            }
            KdFieldGroup {
                objectName: "loginGroup"
                width: parent.width
                title: "Acesso"

                SecretValue {
                    objectName: "userValue"
                    label: "Usuário"
                    value: "ana.souza@example.com"
                }
                SecretValue {
                    objectName: "passwordValue"
                    label: "Senha"
                    value: "correct horse battery staple"
                    secret: true
                }
            }

            TextField {
                id: vaultPassword
                objectName: "vaultPasswordField"
                width: parent.width
                placeholderText: "Senha do cofre"
                text: "s3nha-do-cofre"
                rightPadding: vaultPasswordActions.width + 8
                SecretVisibility {
                    id: vaultPasswordActions
                    objectName: "vaultPasswordActions"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    field: vaultPassword
                    valueProvider: () => vaultPassword.text
                }
            }

            TextField {
                id: recoveryKey
                objectName: "recoveryKeyField"
                width: parent.width
                placeholderText: "Chave de recuperação"
                text: "KD-RECOVERY-0001"
                rightPadding: recoveryKeyActions.width + 8
                SecretVisibility {
                    id: recoveryKeyActions
                    objectName: "recoveryKeyActions"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    field: recoveryKey
                    valueProvider: () => recoveryKey.text
                }
            }

            TextField {
                id: email
                objectName: "emailField"
                width: parent.width
                placeholderText: "E-mail"
                rightPadding: emailCopy.width + 8
                CopyButton {
                    id: emailCopy
                    objectName: "emailCopy"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    secret: false
                    valueProvider: () => email.text
                }
            }

        }
    }

    DialogStack {
        objectName: "dialogStack"
        anchors.fill: parent
    }
}
