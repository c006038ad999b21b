import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Keldora

// Reminds that a recovery backup can be kept; pressing it shows the recovery text.
ItemDelegate {
    id: card

    objectName: "recoveryCard"
    implicitHeight: 64
    leftPadding: 16
    rightPadding: 16
    Accessible.name: "Backup de recuperação disponível"
    Accessible.description: "Guarde uma cópia para o caso de perder seus aparelhos."

    background: Rectangle {
        color: card.down ? Theme.surfaceHigh : Theme.surface
        border.width: 1
        border.color: Theme.outline
    }
    contentItem: RowLayout {
        spacing: 12
        Image {
            source: "assets/shield.png"
            sourceSize.width: 24
            sourceSize.height: 24
            Layout.preferredWidth: 24
            Layout.preferredHeight: 24
            Accessible.ignored: true
        }
        ColumnLayout {
            spacing: 2
            Layout.fillWidth: true
            Label {
                text: "Backup de recuperação disponível"
                font.weight: Font.Bold
                Layout.fillWidth: true
                elide: Text.ElideRight
            }
            Label {
                text: "Guarde uma cópia para o caso de perder seus aparelhos."
                color: Theme.mutedText
                font.pixelSize: 12
                Layout.fillWidth: true
                elide: Text.ElideRight
            }
        }
        Image {
            source: "assets/chevron.png"
            sourceSize.width: 18
            sourceSize.height: 18
            Accessible.ignored: true
        }
    }
}
