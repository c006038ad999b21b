import QtQuick
import QtQuick.Controls
import Keldora

// A bordered, faintly tinted panel: a small title, then the grouped controls stretched to the
// panel's width, in order.
Pane {
    id: group

    property string title
    default property alias controls: column.data

    padding: 14
    topPadding: 10
    // The widest wanted width, so the stretched controls never feed their width back into it.
    contentWidth: {
        let widest = titleLabel.implicitWidth;
        for (let i = 0; i < column.children.length; ++i)
            widest = Math.max(widest, column.children[i].implicitWidth);
        return widest;
    }

    background: Rectangle {
        radius: 12
        color: Qt.rgba(1, 1, 1, 0.03)
        border.width: 1
        border.color: Qt.rgba(Theme.outline.r, Theme.outline.g, Theme.outline.b, 0.7)
    }

    contentItem: Column {
        spacing: 8

        Label {
            id: titleLabel
            objectName: "fieldGroupTitle"
            width: parent.width
            text: group.title
            font.pixelSize: 11
            font.weight: Font.Bold
            color: Theme.mutedText
            elide: Text.ElideRight
        }

        Column {
            id: column
            width: parent.width
            spacing: 8
            onChildrenChanged: {
                for (let i = 0; i < children.length; ++i)
                    children[i].width = Qt.binding(() => column.width);
            }
        }
    }
}
