pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Keldora

// "Pastas do acesso" (FolderChoiceDialogModel): one check box per folder; "Aplicar" hands the
// selection back, "Cancelar", Escape or a press outside change nothing.
KdDialog {
    id: dialog

    required property FolderChoiceDialogModel dialogModel
    readonly property KdTheme theme: KdTheme {
        workspace: true
    }

    objectName: "folderChoiceDialog"
    title: "Pastas do acesso"
    width: Math.min(400, (parent && parent.Window.window ? parent.Window.width : 400) - 48)
    padding: 24
    topPadding: 8
    font: theme.font

    contentItem: ColumnLayout {
        spacing: 4

        Label {
            objectName: "folderChoiceEmpty"
            Layout.fillWidth: true
            visible: dialog.dialogModel.rows.length === 0
            text: dialog.dialogModel.emptyText
            wrapMode: Text.WordWrap
            color: Theme.mutedText
        }

        ScrollView {
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(list.implicitHeight, 320)
            visible: dialog.dialogModel.rows.length > 0
            contentWidth: availableWidth

            Column {
                id: list
                width: parent.width

                Repeater {
                    // The count alone: a toggle must not rebuild the rows (and lose the focus).
                    model: dialog.dialogModel.rows.length

                    CheckBox {
                        required property int index
                        readonly property var row: dialog.dialogModel.rows[index] ?? {}
                        objectName: "folderChoice_" + row.id
                        width: list.width
                        text: row.title ?? ""
                        checked: row.checked ?? false
                        focus: index === 0
                        Accessible.name: text
                        onToggled: dialog.dialogModel.setChecked(row.id, checked)
                    }
                }
            }
        }
    }

    footer: RowLayout {
        spacing: 8

        Item {
            Layout.fillWidth: true
        }
        Button {
            objectName: "folderChoiceCancel"
            text: "Cancelar"
            flat: true
            font.capitalization: Font.MixedCase
            Layout.bottomMargin: 12
            onClicked: dialog.dialogModel.cancel()
        }
        Button {
            id: applyButton
            objectName: "folderChoiceApply"
            text: "Aplicar"
            highlighted: true
            font.capitalization: Font.MixedCase
            contentItem: Label {
                text: applyButton.text
                font: applyButton.font
                color: Theme.background
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            Layout.rightMargin: 16
            Layout.bottomMargin: 12
            onClicked: dialog.dialogModel.apply()
        }
    }
}
