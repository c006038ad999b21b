import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Keldora

// A filled text field whose label floats above the text when the field is focused or filled. A
// plain field carries a copy button; a secret one the copy and show/hide actions, which decide
// whether its text is masked. Word suggestions and automatic capitals are off.
Item {
    id: field

    property string label
    property alias text: input.text
    property bool secret: false
    readonly property alias input: input
    readonly property bool masked: secret && secretActions.obscured
    signal accepted

    implicitHeight: 56
    Layout.fillWidth: true
    Layout.bottomMargin: 16
    activeFocusOnTab: false

    TextField {
        id: input
        objectName: field.objectName + "Input"
        anchors.fill: parent
        leftPadding: 14
        rightPadding: trailing.width + 6
        topPadding: 24
        bottomPadding: 8
        passwordCharacter: "•"
        selectByMouse: true
        inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase | (field.secret ? Qt.ImhSensitiveData | Qt.ImhHiddenText : 0)
        Accessible.name: field.label
        Keys.onReturnPressed: field.accepted()
        Keys.onEnterPressed: field.accepted()
        Keys.forwardTo: [actionKeys]

        background: Rectangle {
            radius: 10
            color: Theme.surfaceHigh
            border.width: input.activeFocus ? 2 : 1
            border.color: input.activeFocus ? Theme.accent : Theme.outline
        }

        Label {
            id: floatingLabel
            readonly property bool raised: input.activeFocus || input.text !== ""
            x: 14
            y: raised ? 7 : (input.height - height) / 2
            text: field.label
            color: input.activeFocus ? Theme.accent : Theme.mutedText
            font.pixelSize: raised ? 11 : 14
            Behavior on y {
                NumberAnimation {
                    duration: Theme.menuOpenMs
                }
            }
        }
    }

    RowLayout {
        id: trailing
        anchors.right: parent.right
        anchors.rightMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        spacing: 0

        CopyButton {
            id: plainCopy
            objectName: field.objectName + "Copy"
            visible: !field.secret
            secret: false
            focusPolicy: Qt.NoFocus
            tip: "Copiar (Ctrl+Shift+C)"
            valueProvider: () => input.text
        }
        SecretVisibility {
            id: secretActions
            visible: field.secret
            field: field.secret ? input : null
            valueProvider: () => input.text
        }
    }

    FieldActionKeys {
        id: actionKeys
        onCopyRequested: {
            if (field.secret)
                secretActions.copy();
            else
                plainCopy.clicked();
        }
        onVisibilityRequested: {
            if (field.secret)
                secretActions.toggle();
        }
    }
}
