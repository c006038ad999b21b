import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Keldora
import KeldoraUpdater

// The update library's window: one stage of the update at a time, drawn from its model. Enter
// presses the main button, Escape closes (the model decides what closing means in each stage),
// and the keyboard focus rests on the main button.
Pane {
    id: root

    required property UpdateWindowModel model

    readonly property int stage: model.stage
    readonly property bool busy: stage === UpdateWindowModel.Checking || stage === UpdateWindowModel.Verifying
                                 || stage === UpdateWindowModel.WaitingToClose || stage === UpdateWindowModel.Installing
    readonly property var headings: ({
            [UpdateWindowModel.Checking]: "Procurando atualizações…",
            [UpdateWindowModel.UpToDate]: "Você já tem a versão mais recente.",
            [UpdateWindowModel.Offer]: "Nova versão disponível",
            [UpdateWindowModel.Downloading]: "Baixando a atualização",
            [UpdateWindowModel.Verifying]: "Verificando o pacote",
            [UpdateWindowModel.WaitingToClose]: "Preparando a instalação",
            [UpdateWindowModel.Installing]: "Instalando a atualização",
            [UpdateWindowModel.Installed]: "Atualização instalada",
            [UpdateWindowModel.Refused]: "Pacote recusado",
            [UpdateWindowModel.CheckFailed]: "Não foi possível procurar atualizações",
            [UpdateWindowModel.Failed]: "A atualização não foi concluída",
            [UpdateWindowModel.AppBusy]: "O Keldora não pode fechar agora"
        })

    // What the stage says below its heading; the model's sentence where something went wrong.
    function summary() {
        switch (stage) {
        case UpdateWindowModel.Checking:
        case UpdateWindowModel.UpToDate:
            return "Versão " + model.currentVersion;
        case UpdateWindowModel.Offer:
            return "A versão " + model.newVersion + " está pronta para instalar. Você usa a versão " + model.currentVersion + ".";
        case UpdateWindowModel.Downloading:
            return "Versão " + model.newVersion;
        case UpdateWindowModel.Verifying:
            return "Conferindo a assinatura do pacote antes de instalar.";
        case UpdateWindowModel.WaitingToClose:
            return "Aguardando o Keldora poder fechar com segurança.";
        case UpdateWindowModel.Installing:
            return "Versão " + model.newVersion + ". Se o sistema pedir sua senha, confirme para continuar.";
        case UpdateWindowModel.Installed:
            return "A versão " + model.newVersion + " foi instalada. O Keldora vai fechar; abra-o de novo para usar a nova versão.";
        default:
            return model.message;
        }
    }

    function focusMainButton() {
        if (primaryButton.visible)
            primaryButton.forceActiveFocus();
        else if (secondaryButton.visible)
            secondaryButton.forceActiveFocus();
        else
            root.forceActiveFocus();
    }

    width: 480
    padding: 24
    focusPolicy: Qt.StrongFocus
    Material.theme: Material.Dark
    Material.accent: Theme.accent
    Material.background: Theme.background
    font.family: Theme.fontFamily
    font.capitalization: Font.MixedCase
    onStageChanged: focusTimer.restart()
    Component.onCompleted: focusMainButton()

    // The buttons of the new stage are laid out first.
    Timer {
        id: focusTimer

        interval: 0
        onTriggered: root.focusMainButton()
    }

    Shortcut {
        sequences: ["Return", "Enter"]
        onActivated: root.model.pressPrimary()
    }
    Shortcut {
        sequence: "Escape"
        onActivated: root.model.close()
    }

    ColumnLayout {
        width: parent.width
        spacing: 16

        RowLayout {
            spacing: 14
            Layout.fillWidth: true

            Image {
                source: "qrc:/Keldora/assets/simbolo.png"
                sourceSize.width: 44
                sourceSize.height: 44
                Layout.preferredWidth: 44
                Layout.preferredHeight: 44
                Layout.alignment: Qt.AlignTop
                Accessible.ignored: true
            }
            ColumnLayout {
                spacing: 4
                Layout.fillWidth: true

                Label {
                    objectName: "heading"
                    text: root.headings[root.stage]
                    color: Theme.text
                    font.pixelSize: 19
                    font.weight: Font.DemiBold
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                }
                Label {
                    objectName: "summary"
                    text: root.summary()
                    color: root.stage === UpdateWindowModel.Refused ? Theme.error : Theme.mutedText
                    wrapMode: Text.Wrap
                    lineHeight: 1.3
                    Layout.fillWidth: true
                }
            }
        }

        // The release notes of the offered version.
        Rectangle {
            visible: root.stage === UpdateWindowModel.Offer && root.model.notes.length > 0
            color: Theme.surface
            border.color: Theme.outline
            border.width: 1
            radius: 6
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(notes.implicitHeight + 24, 200)

            ScrollView {
                id: notesScroller

                anchors.fill: parent
                anchors.margins: 12
                clip: true

                Label {
                    id: notes

                    objectName: "notes"
                    width: notesScroller.availableWidth
                    text: root.model.notes
                    textFormat: Text.PlainText
                    color: Theme.text
                    wrapMode: Text.Wrap
                    lineHeight: 1.3
                }
            }
        }

        ColumnLayout {
            visible: root.stage === UpdateWindowModel.Downloading || root.busy
            spacing: 6
            Layout.fillWidth: true

            ProgressBar {
                objectName: "progressBar"
                indeterminate: root.busy
                value: root.model.progress
                Layout.fillWidth: true
            }
            Label {
                objectName: "progressText"
                visible: root.stage === UpdateWindowModel.Downloading
                text: root.model.progressText
                color: Theme.mutedText
                font.pixelSize: 13
            }
        }

        RowLayout {
            visible: primaryButton.visible || secondaryButton.visible
            spacing: 8
            Layout.fillWidth: true

            Item {
                Layout.fillWidth: true
            }
            KdButton {
                id: secondaryButton

                objectName: "secondaryButton"
                kind: primaryButton.visible ? "text" : "outlined"
                visible: text.length > 0
                text: root.model.secondaryText
                onClicked: root.model.pressSecondary()
            }
            KdButton {
                id: primaryButton

                objectName: "primaryButton"
                visible: text.length > 0
                text: root.model.primaryText
                onClicked: root.model.pressPrimary()
            }
        }
    }
}
