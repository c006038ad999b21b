import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Keldora

// The frame every dialog shares: the dark theme on a raised surface, and a dark veil behind it
// (the dark theme's own dimming is a light one, which washes out the near-black window).
Dialog {
    modal: true
    Material.theme: Material.Dark
    Material.accent: Theme.accent
    Material.background: Theme.surfaceHigh
    // Buttons read as written, like those of the screens, not in capitals.
    font.capitalization: Font.MixedCase
    Overlay.modal: Rectangle {
        color: Theme.modalDim
    }
}
