import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Keldora

// One of the entry editor's texts as a labelled single-line field. A plain text has a copy button;
// a secret one is masked with "•" unless `revealed`, and adds a copy and a show/hide button that
// asks the editor to flip its flag (`toggled`). Extra buttons (`actions`) go before them. An error
// the editor names this field by is shown under it, and the field takes the focus.
ColumnLayout {
    id: entryField

    required property EntryEditorModel editor
    required property string key
    property string label
    property string hint
    property bool secret: false
    property bool revealed: false
    property string toggleTip: revealed ? "Ocultar" : "Mostrar"
    property bool copyable: true
    // The authenticator key stays editable while saving; every other text does not.
    property bool editableWhileSaving: false
    default property alias actions: extraActions.data
    readonly property alias input: field
    readonly property bool hasError: editor.errorField === key

    signal toggled

    spacing: 4

    Label {
        Layout.fillWidth: true
        text: entryField.label
        font.pixelSize: 11
        color: Theme.mutedText
        elide: Text.ElideRight
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: 0

        TextField {
            id: field
            objectName: "editorField_" + entryField.key
            Layout.fillWidth: true
            text: entryField.editor.texts[entryField.key] ?? ""
            placeholderText: entryField.hint
            enabled: !entryField.editor.saving || entryField.editableWhileSaving
            echoMode: entryField.secret && !entryField.revealed ? TextInput.Password : TextInput.Normal
            passwordCharacter: "\u2022"
            selectByMouse: true
            inputMethodHints: entryField.secret ? Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase | Qt.ImhSensitiveData : Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
            Accessible.name: entryField.label
            Accessible.description: entryField.hasError ? entryField.editor.errorText : entryField.hint
            onTextEdited: entryField.editor.setText(entryField.key, text)
            Keys.forwardTo: [actionKeys]
        }

        RowLayout {
            id: extraActions
            spacing: 0
        }

        // Tab passes the buttons by; the field's keys reach them (FieldActionKeys).
        CopyButton {
            id: copyButton
            objectName: "editorCopy_" + entryField.key
            visible: entryField.copyable
            secret: entryField.secret
            focusPolicy: Qt.NoFocus
            tip: "Copiar (Ctrl+Shift+C)"
            valueProvider: () => field.text
        }

        KdIconButton {
            objectName: "editorToggle_" + entryField.key
            visible: entryField.secret
            focusPolicy: Qt.NoFocus
            icon.source: entryField.revealed ? "assets/eye_off.png" : "assets/eye.png"
            tip: entryField.toggleTip + " (Ctrl+Shift+E)"
            onClicked: entryField.toggled()
        }

        FieldActionKeys {
            id: actionKeys
            onCopyRequested: {
                if (entryField.copyable)
                    copyButton.clicked();
            }
            onVisibilityRequested: {
                if (entryField.secret)
                    entryField.toggled();
            }
        }
    }

    Label {
        objectName: "editorError_" + entryField.key
        Layout.fillWidth: true
        visible: entryField.hasError
        text: entryField.hasError ? entryField.editor.errorText : ""
        wrapMode: Text.WordWrap
        color: Theme.error
        Accessible.role: Accessible.AlertMessage
        Accessible.name: text
    }

    Connections {
        target: entryField.editor
        function onErrorTextChanged() {
            if (entryField.hasError)
                field.forceActiveFocus();
        }
    }
}
