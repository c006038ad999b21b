pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import Keldora

// The navigation of a wide workspace: the fixed scopes, the personal folders, the shared
// collections and the trash. Entries that need sharing are offered only when it is available.
ScrollView {
    id: sidebar

    required property VaultWorkspaceState workspace
    property color accent: Theme.accent

    contentWidth: availableWidth
    clip: true
    Accessible.name: "Navegação do cofre"

    component Scope: WorkspaceNavEntry {
        property string scopeId
        objectName: "scope_" + scopeId
        accent: sidebar.accent
        selected: sidebar.workspace.selectedScope === scopeId
        onClicked: sidebar.workspace.selectScope(scopeId)
    }

    Column {
        width: sidebar.availableWidth
        topPadding: 16
        bottomPadding: 16
        spacing: 4

        Scope {
            scopeId: "all"
            text: "Todos os acessos"
            iconName: "vault"
        }
        Scope {
            scopeId: "favorites"
            text: "Favoritos"
            iconName: "star"
        }

        WorkspaceNavGroup {
            title: "Cofres"
            Scope {
                scopeId: "personal"
                text: "Meu cofre"
                iconName: "lock"
            }
            Scope {
                scopeId: "shared"
                text: "Compartilhados"
                iconName: "shared_folder"
            }
            Scope {
                scopeId: "unfiled"
                text: "Sem pasta"
                iconName: "inbox"
            }
        }

        WorkspaceNavGroup {
            objectName: "foldersGroup"
            title: "Minhas pastas"
            // Open while there are folders, until the person folds it.
            expanded: sidebar.workspace.sidebarFolders.length > 0
            Repeater {
                model: sidebar.workspace.sidebarFolders
                delegate: Scope {
                    required property var modelData
                    scopeId: modelData.id
                    text: modelData.title
                    iconName: "folder"
                }
            }
            WorkspaceNavEntry {
                objectName: "sidebarNewFolder"
                visible: sidebar.workspace.canWrite
                text: "Nova pasta"
                iconName: "plus"
                accent: sidebar.accent
                onClicked: sidebar.workspace.newFolder()
            }
        }

        WorkspaceNavGroup {
            objectName: "sharedGroup"
            title: "Compartilhados"
            expanded: false
            Repeater {
                model: sidebar.workspace.sidebarCollections
                delegate: Column {
                    id: collection
                    required property var modelData
                    width: parent ? parent.width : 0
                    Scope {
                        scopeId: collection.modelData.id
                        text: collection.modelData.title
                        iconName: collection.modelData.icon
                    }
                    Repeater {
                        model: collection.modelData.folders
                        delegate: Scope {
                            required property var modelData
                            scopeId: modelData.id
                            text: modelData.title
                            indent: 12
                        }
                    }
                }
            }
            Label {
                objectName: "noCollections"
                visible: sidebar.workspace.sidebarCollections.length === 0
                leftPadding: 14
                topPadding: 6
                bottomPadding: 6
                text: "Nenhum compartilhamento"
                color: Theme.mutedText
            }
        }

        Rectangle {
            x: 14
            width: parent.width - 28
            height: 1
            color: Theme.outline
            opacity: 0.6
        }

        WorkspaceNavEntry {
            objectName: "sidebarInbox"
            text: "Convites recebidos"
            iconName: "inbox"
            trailing: sidebar.workspace.invitationCount > 0 ? String(sidebar.workspace.invitationCount) : ""
            accent: sidebar.accent
            onClicked: sidebar.workspace.chooseVaultOption("inbox")
        }
        Scope {
            scopeId: "trash"
            text: "Lixeira"
            iconName: "trash"
        }
        WorkspaceNavEntry {
            objectName: "sidebarIdentity"
            text: "Minha identidade"
            iconName: "identity"
            accent: sidebar.accent
            onClicked: sidebar.workspace.chooseVaultOption("identity")
        }
    }
}
