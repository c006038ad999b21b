import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Keldora

// A read-only labelled value. A secret shows twelve bullets until it is revealed, whatever its
// length; the copy button copies the real value, also while it is masked.
ColumnLayout {
    id: secretValue

    property string label
    property string value
    property bool secret: false
    readonly property bool revealed: own.revealed
    readonly property bool copied: own.copied
    readonly property string shownText: !secret || revealed ? value : "\u2022".repeat(12)

    spacing: 2

    QtObject {
        id: own
        property bool revealed: false
        property bool copied: false
    }

    // A selection copied from the text is kept out of clipboard history like any copied secret.
    function copySelection() {
        if (valueText.selectedText !== "")
            SecretClipboard.copy(valueText.selectedText, secret);
    }

    Label {
        Layout.fillWidth: true
        text: secretValue.label
        font.pixelSize: 11
        color: Theme.mutedText
        elide: Text.ElideRight
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: 0

        TextEdit {
            id: valueText
            objectName: "secretValueText"
            Layout.fillWidth: true
            text: secretValue.shownText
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
            Accessible.name: secretValue.label

            Keys.onPressed: event => {
                if (event.matches(StandardKey.Copy)) {
                    secretValue.copySelection();
                    event.accepted = true;
                }
            }

            TapHandler {
                acceptedButtons: Qt.RightButton
                onTapped: selectionMenu.popup()
            }

            Menu {
                id: selectionMenu
                MenuItem {
                    text: "Copiar"
                    enabled: valueText.selectedText !== ""
                    onTriggered: secretValue.copySelection()
                }
                MenuItem {
                    text: "Selecionar tudo"
                    onTriggered: valueText.selectAll()
                }
            }
        }

        KdIconButton {
            objectName: "secretValueToggle"
            visible: secretValue.secret
            tip: secretValue.revealed ? "Ocultar" : "Mostrar"
            icon.source: secretValue.revealed ? "assets/eye_off.png" : "assets/eye.png"
            onClicked: own.revealed = !own.revealed
        }

        KdIconButton {
            objectName: "secretValueCopy"
            tip: secretValue.copied ? "Copiado" : "Copiar"
            icon.source: secretValue.copied ? "assets/check.png" : "assets/copy.png"
            icon.width: 18
            icon.height: 18
            icon.color: secretValue.copied ? Theme.accent : Theme.text
            onClicked: {
                if (SecretClipboard.copy(secretValue.value, secretValue.secret))
                    own.copied = true;
            }
        }
    }

    Rectangle {
        Layout.fillWidth: true
        Layout.topMargin: 6
        implicitHeight: 1
        color: Qt.rgba(Theme.outline.r, Theme.outline.g, Theme.outline.b, 0.6)
    }
}
