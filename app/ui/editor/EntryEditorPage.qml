import QtQuick
import QtQuick.Controls

// A scrollable tab of the entry editor: its one child fills the width, inset from the edges.
ScrollView {
    id: page

    default property alias content: holder.data

    objectName: "entryEditorPage"
    contentWidth: availableWidth
    clip: true

    Item {
        id: holder
        width: page.availableWidth
        implicitHeight: children.length > 0 ? children[0].implicitHeight + 24 : 0
        onChildrenChanged: {
            for (let i = 0; i < children.length; ++i) {
                children[i].x = 24;
                children[i].width = Qt.binding(() => holder.width - 48);
            }
        }
    }
}
