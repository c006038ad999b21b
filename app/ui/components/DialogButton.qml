import QtQuick
import Keldora

// A KdButton of a dialog: Enter presses it too while it holds the keyboard, as Space does.
KdButton {
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
}
