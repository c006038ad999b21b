import QtQuick
import QtQuick.Controls

// An icon-only button whose tip is both its tooltip and its accessible name. The tooltip shows
// while the pointer rests on the button, after the usual delay; a press hides it until the
// pointer leaves, so it never stays over what the press opened (a menu, a dialog).
ToolButton {
    id: button

    property string tip
    property bool tipDismissed: false

    icon.width: 19
    icon.height: 19
    Accessible.name: tip
    ToolTip.text: tip
    ToolTip.visible: hovered && !tipDismissed
    ToolTip.delay: 600
    onPressed: tipDismissed = true
    onHoveredChanged: {
        if (!hovered)
            tipDismissed = false;
    }
}
