import QtQuick
import QtQuick.Layouts
import Keldora

// An identity's comparison code, to be read aloud or compared: monospaced, selectable, in a box
// of its own.
TextEdit {
    id: fingerprint

    topPadding: 12
    bottomPadding: 12
    leftPadding: 14
    rightPadding: 14
    readOnly: true
    selectByMouse: true
    persistentSelection: true
    textFormat: TextEdit.PlainText
    wrapMode: TextEdit.Wrap
    horizontalAlignment: TextEdit.AlignHCenter
    color: Theme.text
    selectionColor: Theme.accent
    selectedTextColor: Theme.background
    font.family: "monospace"
    font.pixelSize: 15
    font.letterSpacing: 0.5
    Accessible.role: Accessible.StaticText
    Accessible.name: text
    Layout.fillWidth: true

    Rectangle {
        anchors.fill: parent
        z: -1
        radius: 8
        color: Theme.surface
        border.width: 1
        border.color: Theme.outline
    }
}
