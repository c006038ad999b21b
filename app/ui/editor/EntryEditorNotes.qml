import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Keldora

// The entry editor's free text ("notes") as a labelled multi-line field of `lines` lines.
ColumnLayout {
    id: notes

    required property EntryEditorModel editor
    // The editor's text that the field shows and changes.
    readonly property string key: "notes"
    property string label
    property int lines: 6

    spacing: 4

    Label {
        Layout.fillWidth: true
        text: notes.label
        font.pixelSize: 11
        color: Theme.mutedText
    }

    ScrollView {
        Layout.fillWidth: true
        contentWidth: availableWidth
        Layout.preferredHeight: area.font.pixelSize * 1.45 * notes.lines + area.topPadding + area.bottomPadding

        TextArea {
            id: area
            objectName: "editorNotes"
            text: notes.editor.texts[notes.key] ?? ""
            enabled: !notes.editor.saving
            wrapMode: TextEdit.Wrap
            selectByMouse: true
            inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
            Accessible.name: notes.label
            // Tab moves on to the next control instead of typing a tab character.
            Keys.onTabPressed: event => {
                nextItemInFocusChain(true).forceActiveFocus(Qt.TabFocusReason);
            }
            Keys.onBacktabPressed: event => {
                nextItemInFocusChain(false).forceActiveFocus(Qt.BacktabFocusReason);
            }
            onTextChanged: {
                if (activeFocus)
                    notes.editor.setText(notes.key, text);
            }
        }
    }
}
