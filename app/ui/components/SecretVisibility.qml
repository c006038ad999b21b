import QtQuick
import QtQuick.Layouts
import Keldora

// The copy and show/hide actions at the trailing end of an editable secret field. The field
// masks its text while `obscured`; given as `field`, its echo mode follows. The secret is masked
// again whenever the application leaves the foreground.
RowLayout {
    id: actions

    property var valueProvider: function () {
        return "";
    }
    property Item field: null
    readonly property bool obscured: own.obscured
    // Whether the application is in the foreground; replaceable where the platform is simulated.
    property bool applicationActive: Application.state === Qt.ApplicationActive

    function copy() {
        copyButton.clicked();
    }
    function toggle() {
        own.obscured = !own.obscured;
    }

    spacing: 0
    onApplicationActiveChanged: {
        if (!applicationActive)
            own.obscured = true;
    }

    QtObject {
        id: own
        property bool obscured: true
    }

    Binding {
        target: actions.field
        when: actions.field !== null
        property: "echoMode"
        value: actions.obscured ? TextInput.Password : TextInput.Normal
    }

    // Tab passes the buttons by; the field's keys reach them (FieldActionKeys).
    CopyButton {
        id: copyButton
        objectName: "secretCopy"
        focusPolicy: Qt.NoFocus
        tip: "Copiar (Ctrl+Shift+C)"
        valueProvider: actions.valueProvider
    }

    KdIconButton {
        objectName: "secretToggle"
        focusPolicy: Qt.NoFocus
        tip: actions.obscured ? "Mostrar senha (Ctrl+Shift+E)" : "Ocultar senha (Ctrl+Shift+E)"
        icon.source: actions.obscured ? "assets/eye.png" : "assets/eye_off.png"
        onClicked: actions.toggle()
    }
}
