pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Keldora

// The entry editor's "Sites" tab: one address and matching rule per related site.
ColumnLayout {
    id: tab

    required property EntryEditorModel editor

    spacing: 12

    EntryEditorHeading {
        text: "SITES RELACIONADOS"
    }
    Label {
        Layout.fillWidth: true
        text: "Endereços usados por este acesso."
        wrapMode: Text.WordWrap
        color: Theme.mutedText
    }

    Repeater {
        // The count alone: typing into a site must not rebuild the rows (and lose the focus).
        model: tab.editor.sites.length

        delegate: KdFieldGroup {
            id: site

            required property int index
            readonly property var value: tab.editor.sites[index] ?? {}
            readonly property string label: "Site " + (index + 1)

            objectName: "editorSite_" + index
            Layout.fillWidth: true
            title: label

            RowLayout {
                spacing: 0

                TextField {
                    objectName: "editorSiteUri"
                    Layout.fillWidth: true
                    text: site.value.uri ?? ""
                    placeholderText: "https://"
                    selectByMouse: true
                    inputMethodHints: Qt.ImhUrlCharactersOnly | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                    Accessible.name: site.label
                    onTextEdited: tab.editor.setSiteUri(site.index, text)
                }
                KdIconButton {
                    objectName: "editorSiteRemove"
                    icon.source: "assets/remove.png"
                    tip: "Remover site"
                    onClicked: tab.editor.removeSite(site.index)
                }
            }

            RowLayout {
                spacing: 10

                Label {
                    text: "Correspondência"
                    color: Theme.mutedText
                }
                ComboBox {
                    objectName: "editorSiteMatch"
                    Layout.preferredWidth: 200
                    textRole: "text"
                    valueRole: "value"
                    model: [
                        {
                            "text": "Domínio",
                            "value": "domain"
                        },
                        {
                            "text": "Endereço exato",
                            "value": "exact"
                        },
                        {
                            "text": "Nunca preencher",
                            "value": "never"
                        }
                    ]
                    // Computed here: indexOfValue is not re-evaluated once the model is set.
                    currentIndex: Math.max(0, ["domain", "exact", "never"].indexOf(site.value.match))
                    Accessible.name: "Correspondência de " + site.label
                    onActivated: tab.editor.setSiteMatch(site.index, currentValue)
                }
                Item {
                    Layout.fillWidth: true
                }
            }
        }
    }

    Button {
        objectName: "entryEditorAddSite"
        text: "Adicionar site"
        icon.source: "assets/plus.png"
        icon.width: 18
        icon.height: 18
        flat: true
        font.capitalization: Font.MixedCase
        enabled: tab.editor.canAddSite
        onClicked: tab.editor.addSite()
    }
}
