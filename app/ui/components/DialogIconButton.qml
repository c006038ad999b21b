import QtQuick
import Keldora

// A KdIconButton of a dialog: Enter presses it too while it holds the keyboard, as Space does.
KdIconButton {
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
}
