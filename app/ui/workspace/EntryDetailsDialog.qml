pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Keldora

// One entry read-only (EntryDetailsDialogModel): its title and where it lives, its values with
// their copy controls (secrets masked), its one-time code, its notes, and the actions the person
// may take. Ctrl+Shift+U copies the user name and Ctrl+Shift+C the password; Escape and the close
// button close it without a result.
KdDialog {
    id: dialog

    required property EntryDetailsDialogModel dialogModel
    readonly property var hostWindow: parent && parent.Window.window ? parent.Window : null

    function showCopyMessage(copied) {
        copyMessage.text = copied ? "Copiado para a área de transferência." : "Não foi possível copiar.";
        copyMessageTimer.restart();
        PlatformAccessibility.announce(copyMessage);
    }

    objectName: "entryDetailsDialog"
    focus: true
    width: Math.min(660, (hostWindow ? hostWindow.width : 660) - 32)
    height: Math.round((hostWindow ? hostWindow.height : 600) * 0.82)
    padding: 0
    topPadding: 0

    Shortcut {
        sequence: "Ctrl+Shift+U"
        enabled: dialog.opened && dialog.dialogModel.hasUsername
        onActivated: dialog.showCopyMessage(dialog.dialogModel.copyUsername())
    }
    Shortcut {
        sequence: "Ctrl+Shift+C"
        enabled: dialog.opened && dialog.dialogModel.hasPassword
        onActivated: dialog.showCopyMessage(dialog.dialogModel.copyPassword())
    }

    header: RowLayout {
        spacing: 8

        ColumnLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.topMargin: 20
            spacing: 4

            Label {
                objectName: "detailsTitle"
                Layout.fillWidth: true
                text: dialog.dialogModel.title
                textFormat: Text.PlainText
                font.pixelSize: 22
                font.weight: Font.Bold
                color: Theme.text
                wrapMode: Text.Wrap
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Label {
                objectName: "detailsSubtitle"
                Layout.fillWidth: true
                text: dialog.dialogModel.subtitle
                textFormat: Text.PlainText
                color: Theme.mutedText
                elide: Text.ElideRight
                Accessible.role: Accessible.StaticText
                Accessible.name: text
            }
        }

        KdIconButton {
            objectName: "detailsClose"
            Layout.alignment: Qt.AlignTop
            Layout.topMargin: 12
            Layout.rightMargin: 12
            icon.source: "assets/close.png"
            icon.width: 18
            icon.height: 18
            tip: "Fechar"
            onClicked: dialog.dialogModel.dismiss()
        }
    }

    contentItem: Flickable {
        id: body
        clip: true
        contentWidth: width
        contentHeight: bodyColumn.implicitHeight + 32
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: bodyColumn
            x: 24
            y: 20
            width: body.width - 48
            spacing: 14

            Repeater {
                model: dialog.dialogModel.lines

                // A one-time code or a value, made with the line's texts. (Loaded by file: Qt 6.4's
                // Loader cannot make a component of a file whose components are bound.)
                delegate: Loader {
                    required property var modelData
                    required property int index
                    objectName: "detailsLine" + index
                    Layout.fillWidth: true
                    Component.onCompleted: {
                        if (modelData.otp)
                            setSource("OtpValue.qml", {
                                "keyText": modelData.value
                            });
                        else
                            setSource("SecretValue.qml", {
                                "label": modelData.label,
                                "value": modelData.value,
                                "secret": modelData.secret
                            });
                    }
                }
            }

            Label {
                Layout.fillWidth: true
                Layout.topMargin: 6
                visible: dialog.dialogModel.notes !== ""
                text: "ANOTAÇÕES"
                font.pixelSize: 11
                font.weight: Font.Bold
                font.letterSpacing: 0.8
                color: Theme.mutedText
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            TextEdit {
                objectName: "detailsNotes"
                Layout.fillWidth: true
                visible: dialog.dialogModel.notes !== ""
                text: dialog.dialogModel.notes
                textFormat: TextEdit.PlainText
                readOnly: true
                selectByMouse: true
                persistentSelection: true
                wrapMode: TextEdit.Wrap
                font.pixelSize: 14
                color: Theme.text
                selectionColor: Theme.accent
                selectedTextColor: Theme.background
                Accessible.role: Accessible.StaticText
                Accessible.name: "Anotações"
            }
        }
    }

    footer: Item {
        id: footer

        // The width of the visible actions in one row, so a row that fits sits at the right edge.
        readonly property real rowWidth: {
            let total = 0;
            let shown = 0;
            for (const action of [favoriteButton, deleteButton, shareButton, editButton, membersButton]) {
                if (action.visible) {
                    total += action.implicitWidth;
                    shown += 1;
                }
            }
            return total + Math.max(0, shown - 1) * actions.spacing;
        }

        readonly property real messageHeight: copyMessage.visible ? copyMessage.implicitHeight + 4 : 0

        implicitHeight: messageHeight + actions.implicitHeight + 24

        // A line between the values and the actions while the values scroll under it.
        Rectangle {
            width: parent.width
            height: 1
            visible: body.contentHeight > body.height
            color: Qt.rgba(Theme.outline.r, Theme.outline.g, Theme.outline.b, 0.6)
        }

        // What a copy shortcut did, above the actions.
        Label {
            id: copyMessage
            objectName: "detailsCopyMessage"
            x: 24
            y: 8
            width: parent.width - 48
            visible: text !== ""
            color: Theme.mutedText
            elide: Text.ElideRight
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text

            Timer {
                id: copyMessageTimer
                interval: 4000
                onTriggered: copyMessage.text = ""
            }
        }

        Flow {
            id: actions
            width: Math.min(footer.rowWidth, footer.width - 32)
            x: footer.width - width - 16
            y: copyMessage.y + footer.messageHeight
            spacing: 8

            KdIconButton {
                id: favoriteButton
                objectName: "detailsFavorite"
                visible: dialog.dialogModel.canChange
                tip: dialog.dialogModel.favorite ? "Remover favorito" : "Favoritar"
                icon.source: dialog.dialogModel.favorite ? "assets/star_filled.png" : "assets/star.png"
                icon.color: dialog.dialogModel.favorite ? Theme.accent : Theme.text
                onClicked: dialog.dialogModel.toggleFavorite()
            }
            Button {
                id: deleteButton
                objectName: "detailsDelete"
                visible: dialog.dialogModel.canChange
                text: dialog.dialogModel.deleted ? "Restaurar" : "Excluir"
                flat: true
                font.capitalization: Font.MixedCase
                Accessible.name: text
                onClicked: dialog.dialogModel.removeOrRestore()
            }
            Button {
                objectName: "detailsOpenSite"
                visible: dialog.dialogModel.siteShown
                text: "Abrir site"
                flat: true
                font.capitalization: Font.MixedCase
                Accessible.name: text
                onClicked: dialog.dialogModel.openSite()
            }
            Button {
                id: shareButton
                objectName: "detailsShare"
                visible: dialog.dialogModel.shareShown
                text: "Compartilhar"
                flat: true
                font.capitalization: Font.MixedCase
                Accessible.name: text
                onClicked: dialog.dialogModel.share()
            }
            Button {
                id: editButton
                objectName: "detailsEdit"
                visible: dialog.dialogModel.canChange
                text: "Editar"
                highlighted: true
                font.capitalization: Font.MixedCase
                Accessible.name: text
                // Dark text on the bright green reads better than white.
                contentItem: Label {
                    text: editButton.text
                    font: editButton.font
                    color: Theme.background
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                onClicked: dialog.dialogModel.edit()
            }
            Button {
                id: membersButton
                objectName: "detailsMembers"
                visible: dialog.dialogModel.inCollection
                text: "Pessoas"
                flat: true
                font.capitalization: Font.MixedCase
                Accessible.name: text
                onClicked: dialog.dialogModel.members()
            }
        }
    }
}
