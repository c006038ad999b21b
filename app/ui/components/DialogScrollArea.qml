import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// A dialog's body as a column that scrolls once it is taller than `maximumHeight`. A control
// inside that takes the keyboard is scrolled into view, so Tab and the arrow keys never move to
// one out of sight.
Flickable {
    id: area

    default property alias content: column.data
    property alias spacing: column.spacing
    property real maximumHeight: 400
    readonly property bool scrolls: column.implicitHeight > maximumHeight

    // Scrolls so that `item`, when it lies inside the column, is wholly visible.
    function reveal(item) {
        let inside = item;
        while (inside && inside !== column)
            inside = inside.parent;
        if (!inside || !scrolls)
            return;
        const top = item.mapToItem(column, 0, 0).y;
        if (top < contentY)
            contentY = top;
        else if (top + item.height > contentY + height)
            contentY = top + item.height - height;
    }

    implicitHeight: Math.min(column.implicitHeight, maximumHeight)
    contentWidth: width
    contentHeight: column.implicitHeight
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar {
        policy: area.scrolls ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
    }

    ColumnLayout {
        id: column
        // Room for the scroll bar beside the rows.
        width: area.width - (area.scrolls ? 14 : 0)
    }

    Connections {
        target: area.Window.window
        function onActiveFocusItemChanged() {
            area.reveal(area.Window.activeFocusItem);
        }
    }
}
