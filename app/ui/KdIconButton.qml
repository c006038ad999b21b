import QtQuick
import QtQuick.Controls

// An icon-only button whose tip is both its tooltip and its accessible name.
ToolButton {
    property string tip

    icon.width: 19
    icon.height: 19
    Accessible.name: tip
    ToolTip.text: tip
    ToolTip.visible: hovered || visualFocus
    ToolTip.delay: 600
}
