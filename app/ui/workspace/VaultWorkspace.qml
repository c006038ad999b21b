pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Controls.impl
import QtQuick.Layouts
import Keldora

// The screen of the open vault, drawn from a VaultWorkspace. Wide (850 or more available), the
// navigation sits at the left; narrow, the scopes are offered in a compact menu instead. The list's
// keys copy from the current row, open its menu (Menu key, Shift+F10) and, typed, search.
Control {
    id: root

    required property VaultWorkspaceState workspace
    property KdTheme theme: KdTheme {
        workspace: true
    }
    readonly property bool wide: width >= 850
    readonly property int sideMargin: wide ? 28 : 16
    readonly property color errorColor: Theme.error
    readonly property bool shortcutsEnabled: !workspace.modalOpen

    objectName: "vaultWorkspace"
    font: theme.font
    Material.accent: theme.accent

    // The search field takes the focus whenever it is shown.
    readonly property bool searchShown: workspace.searchOpen
    onSearchShownChanged: {
        if (searchShown)
            searchField.forceActiveFocus();
    }

    function openSearch() {
        if (!workspace.searchOpen)
            workspace.toggleSearch();
        searchField.forceActiveFocus();
    }

    // What a row offers, in menu order: [title, shortcut].
    readonly property var rowActionTexts: ({
            "copyUsername": ["Copiar usuário", "Ctrl+Shift+U"],
            "copyPassword": ["Copiar senha", "Ctrl+C"],
            "copyCode": ["Copiar código", "Ctrl+Shift+T"],
            "openSite": ["Abrir site", "Ctrl+Shift+O"],
            "edit": ["Editar", "Ctrl+E"],
            "delete": ["Mover para a lixeira", "Del"],
            "restore": ["Restaurar", "Del"]
        })

    // The row action a key press asks for, or "".
    function rowActionOf(event) {
        const ctrlShift = Qt.ControlModifier | Qt.ShiftModifier;
        if (event.matches(StandardKey.Copy)) // qmllint disable unqualified
            return "copyPassword";
        if (event.modifiers === ctrlShift && event.key === Qt.Key_U)
            return "copyUsername";
        if (event.modifiers === ctrlShift && event.key === Qt.Key_T)
            return "copyCode";
        if (event.modifiers === ctrlShift && event.key === Qt.Key_O)
            return "openSite";
        if (event.modifiers === Qt.ControlModifier && event.key === Qt.Key_E)
            return "edit";
        if (event.modifiers === Qt.NoModifier && event.key === Qt.Key_Delete)
            return "delete";
        return "";
    }

    function runRowAction(row, action) {
        if (action.startsWith("copy")) {
            const copied = workspace.copyFromRow(row, action);
            if (copied !== undefined)
                copyMessage.report(copied);
        } else {
            workspace.actOnRow(row, action);
        }
    }

    function openRowMenu(row, actions, item, position) {
        list.currentIndex = row;
        rowMenu.row = row;
        rowMenu.actions = actions;
        rowMenu.popup(item, position);
    }

    // A key that types a visible character, without Ctrl, Alt or Meta.
    function isTypedText(event) {
        const first = event.text.length > 0 ? event.text.charCodeAt(0) : 0;
        return first > 32 && first !== 127 && (event.modifiers & (Qt.ControlModifier | Qt.AltModifier | Qt.MetaModifier)) === 0;
    }

    // A printable key typed in the list starts or continues the search with it.
    function typeIntoSearch(text) {
        openSearch();
        workspace.setSearchText(workspace.searchText + text);
        searchField.cursorPosition = searchField.length;
    }

    Shortcut {
        // Qt 6.4's qmllint does not know QtQuick's StandardKey, which the engine resolves.
        sequence: StandardKey.Find // qmllint disable unqualified
        enabled: root.shortcutsEnabled
        onActivated: root.openSearch()
    }
    Shortcut {
        sequence: "Ctrl+N"
        enabled: root.shortcutsEnabled && root.workspace.canCreate
        onActivated: root.workspace.newEntry()
    }
    Shortcut {
        sequence: "F5"
        enabled: root.shortcutsEnabled && root.workspace.canWrite
        onActivated: root.workspace.chooseVaultOption("sync")
    }
    Shortcut {
        sequence: "Escape"
        enabled: root.shortcutsEnabled && root.workspace.searchOpen
        onActivated: {
            root.workspace.toggleSearch();
            list.forceActiveFocus();
        }
    }

    contentItem: RowLayout {
        spacing: 0

        WorkspaceSidebar {
            objectName: "workspaceSidebar"
            Layout.preferredWidth: 216
            Layout.fillHeight: true
            visible: root.wide
            workspace: root.workspace
            accent: root.theme.accent
            font: root.font
        }
        Rectangle {
            Layout.preferredWidth: 1
            Layout.fillHeight: true
            visible: root.wide
            color: Theme.outline
            opacity: 0.6
        }

        ColumnLayout {
            id: content
            objectName: "workspaceContent"
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 10

            // Header: where the person is, and the button for a new entry.
            RowLayout {
                Layout.fillWidth: true
                Layout.leftMargin: root.sideMargin
                Layout.rightMargin: root.sideMargin
                Layout.topMargin: root.wide ? 22 : 14
                spacing: 12

                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Label {
                        objectName: "headerCaption"
                        text: root.workspace.headerCaption
                        font.pixelSize: 11
                        font.letterSpacing: 0.4
                        color: Theme.mutedText
                    }
                    Label {
                        objectName: "scopeTitle"
                        Layout.fillWidth: true
                        text: root.workspace.scopeTitle
                        textFormat: Text.PlainText
                        font.pixelSize: root.wide ? 26 : 22
                        font.weight: Font.Bold
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        color: Theme.text
                        Accessible.role: Accessible.Heading
                    }
                }
                Button {
                    id: newEntryButton
                    objectName: "newEntryButton"
                    text: root.wide ? "Novo acesso" : "Novo"
                    highlighted: true
                    enabled: root.workspace.canCreate
                    font.capitalization: Font.MixedCase
                    Accessible.name: "Novo acesso"
                    // Dark text on the bright green reads better than white.
                    contentItem: IconLabel {
                        readonly property color tint: newEntryButton.enabled ? Theme.background : Theme.mutedText
                        spacing: 6
                        icon.source: "assets/plus.png"
                        icon.width: 18
                        icon.height: 18
                        icon.color: tint
                        text: newEntryButton.text
                        font: newEntryButton.font
                        color: tint
                    }
                    onClicked: root.workspace.newEntry()
                }
            }

            // Tools: scopes (narrow), type, search, count and the vault's options.
            RowLayout {
                Layout.fillWidth: true
                Layout.leftMargin: root.sideMargin
                Layout.rightMargin: root.sideMargin
                spacing: 8

                WorkspaceMenu {
                    objectName: "scopeMenu"
                    visible: !root.wide
                    Layout.maximumWidth: 200
                    label: root.workspace.scopeMenuLabel
                    iconSource: "assets/vault.png"
                    theme: root.theme
                    entries: root.workspace.scopeOptions
                    currentId: root.workspace.selectedScope
                    onSelected: id => root.workspace.selectScope(id)
                }
                WorkspaceMenu {
                    objectName: "typeMenu"
                    label: root.workspace.typeMenuLabel
                    iconSource: "assets/filter.png"
                    theme: root.theme
                    entries: root.workspace.typeOptions
                    currentId: root.workspace.typeFilter
                    onSelected: id => root.workspace.setTypeFilter(id)
                }
                KdIconButton {
                    objectName: "searchToggle"
                    tip: root.workspace.searchOpen ? "Fechar busca" : "Buscar acessos"
                    icon.source: root.workspace.searchOpen ? "assets/close.png" : "assets/search.png"
                    icon.color: Theme.text
                    onClicked: {
                        if (root.workspace.searchOpen) {
                            root.workspace.toggleSearch();
                        } else {
                            root.openSearch();
                        }
                    }
                }
                Item {
                    Layout.fillWidth: true
                }
                Label {
                    objectName: "countLabel"
                    visible: root.wide
                    text: root.workspace.countText
                    color: Theme.mutedText
                }
                WorkspaceMenu {
                    objectName: "vaultOptionsMenu"
                    visible: root.workspace.vaultOptions.length > 0
                    compact: true
                    label: "Opções do cofre"
                    iconSource: "assets/more.png"
                    theme: root.theme
                    entries: root.workspace.vaultOptions
                    onSelected: id => root.workspace.chooseVaultOption(id)
                }
            }

            // The search field slides in under the tools.
            Item {
                objectName: "searchBox"
                Layout.fillWidth: true
                Layout.leftMargin: root.sideMargin
                Layout.rightMargin: root.sideMargin
                Layout.preferredHeight: root.workspace.searchOpen ? searchField.implicitHeight : 0
                visible: root.workspace.searchOpen || Layout.preferredHeight > 0
                clip: true
                Behavior on Layout.preferredHeight {
                    NumberAnimation {
                        duration: Theme.menuOpenMs
                        easing.type: Easing.OutCubic
                    }
                }

                TextField {
                    id: searchField
                    objectName: "searchField"
                    width: parent.width
                    placeholderText: "Nome, usuário ou site"
                    text: root.workspace.searchText
                    rightPadding: clearButton.width + 8
                    inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                    Accessible.name: "Buscar acessos"
                    onTextEdited: root.workspace.setSearchText(text)
                    Keys.onDownPressed: list.forceActiveFocus()
                    Keys.onReturnPressed: list.forceActiveFocus()

                    KdIconButton {
                        id: clearButton
                        objectName: "clearSearch"
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        visible: searchField.text !== ""
                        icon.source: "assets/close.png"
                        icon.color: Theme.mutedText
                        tip: "Limpar busca"
                        onClicked: {
                            root.workspace.clearSearch();
                            searchField.forceActiveFocus();
                        }
                    }
                }
            }

            Button {
                objectName: "clearFilters"
                visible: root.workspace.filtersActive
                Layout.leftMargin: root.sideMargin
                text: "Limpar filtros"
                flat: true
                icon.source: "assets/close.png"
                font.capitalization: Font.MixedCase
                Accessible.name: text
                onClicked: root.workspace.clearFilters()
            }

            // Folder bar: where the selected folder lives, and what can be done with it.
            Rectangle {
                objectName: "folderBar"
                visible: root.workspace.folderBarShown
                Layout.fillWidth: true
                Layout.leftMargin: root.sideMargin
                Layout.rightMargin: root.sideMargin
                Layout.preferredHeight: 48
                radius: 10
                color: Qt.rgba(1, 1, 1, 0.03)
                border.width: 1
                border.color: Qt.rgba(Theme.outline.r, Theme.outline.g, Theme.outline.b, 0.6)

                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: 14
                    anchors.rightMargin: 4
                    spacing: 10
                    IconImage {
                        source: "assets/folder.png"
                        sourceSize.width: 18
                        sourceSize.height: 18
                        color: root.theme.accent
                    }
                    Label {
                        objectName: "folderBarText"
                        Layout.fillWidth: true
                        text: root.workspace.folderBarText
                        elide: Text.ElideRight
                        color: Theme.mutedText
                    }
                    WorkspaceMenu {
                        objectName: "folderMenu"
                        visible: root.workspace.folderOptions.length > 0
                        compact: true
                        label: "Gerenciar pasta"
                        iconSource: "assets/more.png"
                        theme: root.theme
                        entries: root.workspace.folderOptions
                        onSelected: id => root.workspace.chooseFolderOption(id)
                    }
                }
            }

            Label {
                objectName: "errorText"
                visible: root.workspace.errorText !== ""
                Layout.fillWidth: true
                Layout.leftMargin: root.sideMargin
                Layout.rightMargin: root.sideMargin
                text: root.workspace.errorText
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                color: root.errorColor
                Accessible.role: Accessible.AlertMessage
                Accessible.name: text
            }

            ProgressBar {
                objectName: "workspaceBusy"
                visible: root.workspace.busy
                Layout.fillWidth: true
                Layout.leftMargin: root.sideMargin
                Layout.rightMargin: root.sideMargin
                indeterminate: true
                Accessible.name: "Aguarde"
            }

            Label {
                objectName: "narrowCountLabel"
                visible: !root.wide
                Layout.leftMargin: root.sideMargin
                text: root.workspace.narrowCountText
                color: Theme.mutedText
            }

            ListView {
                id: list
                objectName: "entryList"
                Layout.fillWidth: true
                Layout.fillHeight: true
                visible: count > 0
                clip: true
                focus: true
                activeFocusOnTab: true
                keyNavigationEnabled: true
                boundsBehavior: Flickable.StopAtBounds
                // A new search result takes the rows of the last one instead of creating its own.
                reuseItems: true
                model: root.workspace.rows
                Accessible.role: Accessible.List
                Accessible.name: "Acessos"
                ScrollBar.vertical: ScrollBar {}

                delegate: WorkspaceListRow {
                    id: listRow
                    width: list.width
                    sideMargin: root.sideMargin
                    accent: root.theme.accent
                    font: root.font
                    current: list.activeFocus && ListView.isCurrentItem
                    copyTexts: root.rowActionTexts
                    onClicked: {
                        list.currentIndex = index;
                        root.workspace.openDetails(index);
                    }
                    onActionRequested: action => root.runRowAction(index, action)
                    onMenuRequested: position => root.openRowMenu(index, rowActions, listRow, position)
                }
                Keys.onReturnPressed: root.workspace.openDetails(currentIndex)
                Keys.onEnterPressed: root.workspace.openDetails(currentIndex)
                Keys.onPressed: event => {
                    if (currentIndex < 0 || !currentItem)
                        return;
                    const current = currentItem as WorkspaceListRow;
                    let action = root.rowActionOf(event);
                    if (action === "delete" && current.rowActions.indexOf("restore") >= 0)
                        action = "restore";
                    if (action !== "") {
                        root.runRowAction(currentIndex, action);
                        event.accepted = true;
                    } else if (event.key === Qt.Key_Menu || (event.key === Qt.Key_F10 && event.modifiers === Qt.ShiftModifier)) {
                        root.openRowMenu(currentIndex, current.rowActions, current, Qt.point(current.width / 2, current.height / 2));
                        event.accepted = true;
                    } else if (root.isTypedText(event)) {
                        root.typeIntoSearch(event.text);
                        event.accepted = true;
                    }
                }
            }

            // Nothing listed: say why.
            ColumnLayout {
                objectName: "emptyState"
                visible: list.count === 0
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.leftMargin: root.sideMargin
                Layout.rightMargin: root.sideMargin
                spacing: 8

                Item {
                    Layout.fillHeight: true
                }
                IconImage {
                    Layout.alignment: Qt.AlignHCenter
                    source: "assets/folder.png"
                    sourceSize.width: 48
                    sourceSize.height: 48
                    color: Theme.mutedText
                    opacity: 0.7
                }
                Label {
                    objectName: "emptyTitle"
                    Layout.alignment: Qt.AlignHCenter
                    text: root.workspace.emptyTitle
                    font.pixelSize: 18
                    font.weight: Font.Bold
                    color: Theme.text
                }
                Label {
                    objectName: "emptyText"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: root.workspace.emptyText
                    wrapMode: Text.WordWrap
                    color: Theme.mutedText
                }
                Item {
                    Layout.fillHeight: true
                    Layout.preferredHeight: 2
                }
            }
        }
    }

    CopyMessageBar {
        id: copyMessage
    }

    // The menu of one row: its actions with their keys.
    Menu {
        id: rowMenu
        objectName: "rowMenu"
        width: 300

        property int row: -1
        property var actions: []

        Instantiator {
            model: rowMenu.actions
            delegate: MenuItem {
                id: menuEntry
                required property string modelData
                readonly property var texts: root.rowActionTexts[modelData]
                objectName: "rowMenu_" + modelData
                text: texts[0]
                Accessible.name: texts[0] + ", " + texts[1]
                contentItem: RowLayout {
                    spacing: 24
                    Label {
                        Layout.fillWidth: true
                        text: menuEntry.texts[0]
                        color: Theme.text
                    }
                    Label {
                        text: menuEntry.texts[1]
                        color: Theme.mutedText
                    }
                }
                onTriggered: root.runRowAction(rowMenu.row, modelData)
            }
            onObjectAdded: (index, item) => rowMenu.insertItem(index, item)
            onObjectRemoved: (index, item) => rowMenu.removeItem(item)
        }
    }
}
