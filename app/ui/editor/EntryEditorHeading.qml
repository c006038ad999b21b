import QtQuick
import QtQuick.Controls
import Keldora

// A small upper-case section heading inside the entry editor's tabs.
Label {
    font.pixelSize: 11
    font.weight: Font.Bold
    font.letterSpacing: 0.6
    color: Theme.mutedText
    Accessible.role: Accessible.Heading
    Accessible.name: text
}
