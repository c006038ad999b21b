import QtQuick

// The keyboard's way to the copy and show/hide buttons at a field's end, which Tab passes by so
// that it moves from field to field: Ctrl+Shift+C copies the field, Ctrl+Shift+E shows or hides a
// secret one. A field forwards its keys here (Keys.forwardTo).
Item {
    signal copyRequested
    signal visibilityRequested

    Keys.onPressed: event => {
        if (event.modifiers !== (Qt.ControlModifier | Qt.ShiftModifier))
            return;
        if (event.key === Qt.Key_C)
            copyRequested();
        else if (event.key === Qt.Key_E)
            visibilityRequested();
        else
            return;
        event.accepted = true;
    }
}
