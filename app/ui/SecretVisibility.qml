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

    CopyButton {
        objectName: "secretCopy"
        valueProvider: actions.valueProvider
    }

    KdIconButton {
        objectName: "secretToggle"
        tip: actions.obscured ? "Mostrar senha" : "Ocultar senha"
        icon.source: actions.obscured ? "assets/eye.png" : "assets/eye_off.png"
        onClicked: own.obscured = !own.obscured
    }
}
