import QtQuick
import QtQuick.Controls
import Keldora

// Draws the open dialogs of a DialogHost, the last one on top. Each dialog file's root is a
// Dialog with `required property <its model's type> dialogModel`; it opens at once, modal, and
// closes when its model finishes. Closing a dismissible one by Escape or (unless its model keeps
// it open on a press outside) a press outside dismisses its model. When the top dialog goes, the
// keyboard focus returns to the item that had it before that dialog opened.
Item {
    id: stack

    property DialogHost host: null
    // Entries {model, dialog, finished, focusBefore} in the host's order.
    property var entries: []

    function sync() {
        // Qt 6.4's qmllint cannot type a QList<QObject*> property; the engine reads it as an array.
        const wanted = host ? host.dialogs : []; // qmllint disable type
        const kept = [];
        const top = entries.length > 0 ? entries[entries.length - 1] : null;
        for (const entry of entries) {
            if (entry.model !== null && wanted.indexOf(entry.model) >= 0)
                kept.push(entry);
            else
                destroyDialog(entry, entry === top);
        }
        for (const model of wanted) {
            if (!kept.some(entry => entry.model === model))
                kept.push(show(model));
        }
        entries = kept;
    }

    function destroyDialog(entry, returnFocus) {
        const dialog = entry.dialog;
        entry.dialog = null;
        if (dialog !== null)
            dialog.destroy();
        // A destroyed item reads as null; a hidden one cannot take the focus.
        const before = entry.focusBefore;
        if (returnFocus && before && before.visible)
            before.forceActiveFocus();
    }

    function show(model) {
        const entry = {
            "model": model,
            "dialog": null,
            "finished": false,
            "focusBefore": stack.Window.activeFocusItem
        };
        const component = Qt.createComponent(model.source);
        const dialog = component.status === Component.Ready ? component.createObject(stack, {
            "dialogModel": model
        }) : null;
        if (dialog === null) {
            console.warn("DialogStack: could not create", model.source, component.errorString());
            model.dismiss();
            return entry;
        }
        entry.dialog = dialog;
        dialog.parent = stack;
        dialog.modal = true;
        // The keyboard moves into the dialog: Tab walks its controls and Escape reaches it.
        dialog.focus = true;
        const outside = model.closesOnPressOutside ? Popup.CloseOnPressOutside : 0;
        dialog.closePolicy = model.dismissible ? Popup.CloseOnEscape | outside : Popup.NoAutoClose;
        dialog.anchors.centerIn = Overlay.overlay;
        model.finished.connect(() => {
            entry.finished = true;
            // The host may have dropped the dialog already.
            if (entry.dialog !== null)
                entry.dialog.close();
        });
        dialog.closed.connect(() => {
            if (!entry.finished)
                model.dismiss();
        });
        dialog.open();
        return entry;
    }

    onHostChanged: sync()
    Connections {
        target: stack.host
        function onDialogsChanged() {
            stack.sync();
        }
    }
}
