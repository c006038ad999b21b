pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Keldora

// "Gerador de senhas" (PasswordGeneratorDialogModel): a password or a passphrase, its options,
// the value they give with its strength, "Gerar outra", and "Usar esta senha" (also Enter), which
// hands the value to the editor. "Cancelar", Escape or a press outside change nothing.
KdDialog {
    id: dialog

    required property PasswordGeneratorDialogModel dialogModel
    readonly property PasswordGeneratorDialogModel generator: dialogModel
    readonly property KdTheme theme: KdTheme {
        workspace: true
    }

    // Moving the focus first ends the typing in a spin box, whose value then counts.
    function useValue() {
        useButton.forceActiveFocus();
        dialog.generator.use();
    }

    objectName: "passwordGenerator"
    title: "Gerador de senhas"
    width: Math.min(460, (parent && parent.Window.window ? parent.Window.width : 460) - 48)
    padding: 24
    topPadding: 8
    font: theme.font

    onOpened: modeTabs.currentItem.forceActiveFocus()

    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: dialog.opened
        onActivated: dialog.useValue()
    }

    contentItem: ColumnLayout {
        spacing: 14

        TabBar {
            id: modeTabs
            objectName: "generatorMode"
            Layout.fillWidth: true
            currentIndex: dialog.generator.passphrase ? 1 : 0
            onCurrentIndexChanged: dialog.generator.passphrase = currentIndex === 1

            Repeater {
                model: ["Senha", "Frase secreta"]

                TabButton {
                    required property string modelData
                    required property int index
                    objectName: "generatorMode_" + index
                    text: modelData
                    font.capitalization: Font.MixedCase
                    Accessible.name: modelData
                }
            }
        }

        // The value, in a fixed-width font so that look-alike characters stay apart.
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: valueLabel.implicitHeight + 24
            radius: 10
            color: Theme.background
            border.width: 1
            border.color: Theme.outline

            Label {
                id: valueLabel
                objectName: "generatorValue"
                anchors.fill: parent
                anchors.margins: 12
                text: dialog.generator.value
                font.family: "monospace"
                font.pixelSize: 15
                color: Theme.text
                // A long password breaks anywhere; a passphrase between its words.
                wrapMode: dialog.generator.passphrase ? Text.WrapAtWordBoundaryOrAnywhere : Text.WrapAnywhere
                verticalAlignment: Text.AlignVCenter
                Accessible.name: (dialog.generator.passphrase ? "Frase gerada: " : "Senha gerada: ") + text
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 12

            PasswordStrengthMeter {
                objectName: "generatorStrength"
                Layout.fillWidth: true
                score: dialog.generator.strength
                label: dialog.generator.strengthLabel
            }
            KdButton {
                objectName: "generatorAgain"
                kind: "text"
                minimumHeight: dialog.theme.buttonMinHeight
                text: "Gerar outra"
                icon.source: "assets/generate.png"
                icon.width: 16
                icon.height: 16
                onClicked: dialog.generator.regenerate()
            }
        }

        // Options of a password.
        ColumnLayout {
            Layout.fillWidth: true
            visible: !dialog.generator.passphrase
            spacing: 4

            Label {
                text: "Tamanho"
                font.pixelSize: 11
                color: Theme.mutedText
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 8

                Slider {
                    objectName: "generatorLengthSlider"
                    Layout.fillWidth: true
                    from: dialog.generator.minLength
                    to: dialog.generator.maxLength
                    stepSize: 1
                    value: dialog.generator.length
                    Accessible.name: "Tamanho"
                    onMoved: dialog.generator.length = value
                }
                SpinBox {
                    objectName: "generatorLength"
                    from: dialog.generator.minLength
                    to: dialog.generator.maxLength
                    value: dialog.generator.length
                    editable: true
                    Accessible.name: "Tamanho"
                    onValueModified: dialog.generator.length = value
                }
            }
            GridLayout {
                Layout.fillWidth: true
                columns: 2
                columnSpacing: 8
                rowSpacing: 0

                // The only class still on cannot be turned off.
                CheckBox {
                    objectName: "generatorLetters"
                    text: "Letras"
                    checked: dialog.generator.letters
                    enabled: !checked || dialog.generator.classCount > 1
                    Accessible.name: text
                    onToggled: dialog.generator.letters = checked
                }
                CheckBox {
                    objectName: "generatorDigits"
                    text: "Números"
                    checked: dialog.generator.digits
                    enabled: !checked || dialog.generator.classCount > 1
                    Accessible.name: text
                    onToggled: dialog.generator.digits = checked
                }
                CheckBox {
                    objectName: "generatorSymbols"
                    text: "Símbolos"
                    checked: dialog.generator.symbols
                    enabled: !checked || dialog.generator.classCount > 1
                    Accessible.name: text
                    onToggled: dialog.generator.symbols = checked
                }
                CheckBox {
                    objectName: "generatorAvoidLookAlikes"
                    text: "Evitar caracteres parecidos"
                    checked: dialog.generator.avoidLookAlikes
                    Accessible.name: text
                    Accessible.description: "Sem I, O, l, 0, 1 e |"
                    onToggled: dialog.generator.avoidLookAlikes = checked
                }
            }
        }

        // Options of a passphrase.
        ColumnLayout {
            Layout.fillWidth: true
            visible: dialog.generator.passphrase
            spacing: 4

            Label {
                text: "Palavras"
                font.pixelSize: 11
                color: Theme.mutedText
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 8

                Slider {
                    objectName: "generatorWordsSlider"
                    Layout.fillWidth: true
                    from: dialog.generator.minWords
                    to: dialog.generator.maxWords
                    stepSize: 1
                    snapMode: Slider.SnapAlways
                    value: dialog.generator.words
                    Accessible.name: "Palavras"
                    onMoved: dialog.generator.words = value
                }
                SpinBox {
                    objectName: "generatorWords"
                    from: dialog.generator.minWords
                    to: dialog.generator.maxWords
                    value: dialog.generator.words
                    editable: true
                    Accessible.name: "Palavras"
                    onValueModified: dialog.generator.words = value
                }
            }
            Label {
                Layout.topMargin: 8
                text: "Separador"
                font.pixelSize: 11
                color: Theme.mutedText
            }
            ComboBox {
                objectName: "generatorSeparator"
                Layout.fillWidth: true
                model: dialog.generator.separatorLabels
                currentIndex: dialog.generator.separatorIndex
                Accessible.name: "Separador"
                onActivated: index => dialog.generator.separatorIndex = index
            }
        }
    }

    footer: RowLayout {
        spacing: 8

        Item {
            Layout.fillWidth: true
        }
        Button {
            objectName: "generatorCancel"
            text: "Cancelar"
            flat: true
            font.capitalization: Font.MixedCase
            Layout.bottomMargin: 12
            onClicked: dialog.generator.cancel()
        }
        Button {
            id: useButton
            objectName: "generatorUse"
            text: "Usar esta senha"
            highlighted: true
            font.capitalization: Font.MixedCase
            Accessible.name: text
            contentItem: Label {
                text: useButton.text
                font: useButton.font
                color: Theme.background
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            Layout.rightMargin: 16
            Layout.bottomMargin: 12
            onClicked: dialog.useValue()
        }
    }
}
