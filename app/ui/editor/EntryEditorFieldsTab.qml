pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Keldora

// The entry editor's "Campos" tab: custom fields as cards, then the entry's notes.
ColumnLayout {
    id: tab

    required property EntryEditorModel editor

    spacing: 12

    EntryEditorHeading {
        text: "CAMPOS PERSONALIZADOS"
    }

    Repeater {
        // The count alone: typing into a card must not rebuild the cards (and lose the focus).
        model: tab.editor.fields.length

        delegate: KdFieldGroup {
            id: card

            required property int index
            readonly property var value: tab.editor.fields[index] ?? {}

            objectName: "editorCustomField_" + index
            Layout.fillWidth: true
            title: "Campo " + (index + 1)

            Label {
                text: "Nome do campo"
                font.pixelSize: 11
                color: Theme.mutedText
            }
            TextField {
                objectName: "editorCustomName"
                text: card.value.name ?? ""
                selectByMouse: true
                inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                Accessible.name: "Nome do campo"
                onTextEdited: tab.editor.setFieldName(card.index, text)
            }

            Label {
                text: "Valor"
                font.pixelSize: 11
                color: Theme.mutedText
            }
            RowLayout {
                spacing: 0

                TextField {
                    id: valueField
                    objectName: "editorCustomValue"
                    Layout.fillWidth: true
                    text: card.value.value ?? ""
                    passwordCharacter: "\u2022"
                    selectByMouse: true
                    inputMethodHints: card.value.hidden ? Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase | Qt.ImhSensitiveData : Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                    Accessible.name: "Valor"
                    onTextEdited: tab.editor.setFieldValue(card.index, text)
                }
                // A protected value gets the masking actions; a plain one only a copy button.
                // Each is made afresh when the protection changes. (Repeaters of one or no item
                // rather than a Loader: Qt 6.4's Loader cannot make a component of a file whose
                // components are bound.)
                Repeater {
                    model: card.value.hidden ? 1 : 0
                    SecretVisibility {
                        field: valueField
                        valueProvider: () => valueField.text
                    }
                }
                Repeater {
                    model: card.value.hidden ? 0 : 1
                    CopyButton {
                        objectName: "editorCustomCopy"
                        secret: false
                        valueProvider: () => valueField.text
                    }
                }
            }

            RowLayout {
                spacing: 0

                CheckBox {
                    objectName: "editorCustomHidden"
                    text: "Protegido"
                    checked: card.value.hidden ?? false
                    Accessible.name: "Protegido"
                    onToggled: tab.editor.setFieldHidden(card.index, checked)
                }
                Item {
                    Layout.fillWidth: true
                }
                KdIconButton {
                    objectName: "editorCustomRemove"
                    icon.source: "assets/remove.png"
                    tip: "Remover campo"
                    onClicked: tab.editor.removeField(card.index)
                }
            }
        }
    }

    Button {
        objectName: "entryEditorAddField"
        text: "Adicionar campo"
        icon.source: "assets/plus.png"
        icon.width: 18
        icon.height: 18
        flat: true
        font.capitalization: Font.MixedCase
        enabled: tab.editor.canAddField
        onClicked: tab.editor.addField()
    }

    EntryEditorNotes {
        Layout.fillWidth: true
        editor: tab.editor
        label: "Anotações"
        lines: 6
    }
}
