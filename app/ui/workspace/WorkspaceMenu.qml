import QtQuick
import Keldora

// A KdCompactMenu filled from a list of {"id", "title", "icon"} maps (an entry without "id" is a
// section header), as the vault workspace hands out its menus.
KdCompactMenu {
    id: menu

    property var entries: []
    property string shownEntries

    function rebuild() {
        const text = JSON.stringify(entries);
        if (text === shownEntries)
            return;
        shownEntries = text;
        const previous = [];
        for (let i = 0; i < options.length; ++i)
            previous.push(options[i]);
        options = entries.map(entry => optionFactory.createObject(menu, {
                    "optionId": entry.id || "",
                    "title": entry.title,
                    "icon": entry.icon ? "assets/" + entry.icon + ".png" : ""
                }));
        for (const option of previous)
            option.destroy();
    }

    onEntriesChanged: rebuild()
    Component.onCompleted: rebuild()

    Component {
        id: optionFactory
        KdMenuOption {}
    }
}
