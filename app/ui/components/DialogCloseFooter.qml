import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The footer of a dialog that only informs: "Fechar" at the right, holding the keyboard, so a
// stray Space or Enter only closes it.
RowLayout {
    id: footer

    property alias buttonName: button.objectName
    signal closeRequested

    Item {
        Layout.fillWidth: true
    }
    Button {
        id: button
        text: "Fechar"
        flat: true
        focus: true
        Layout.rightMargin: 16
        Layout.bottomMargin: 12
        Accessible.name: text
        Keys.onReturnPressed: clicked()
        Keys.onEnterPressed: clicked()
        onClicked: footer.closeRequested()
    }
}
