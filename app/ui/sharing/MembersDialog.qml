pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Keldora

// "Pessoas e permissões" (MembersDialogModel): a collection's people, its pending ownership
// transfer and, for its owner, its invitations, each with the actions this user may take. The
// keyboard starts on the main button; Escape, "Fechar" or a press outside close it without a result.
KdDialog {
    id: dialog

    required property MembersDialogModel dialogModel
    readonly property KdTheme theme: KdTheme {
        workspace: true
    }
    readonly property var hostWindow: parent && parent.Window.window ? parent.Window : null

    // One person: the e-mail, below it what they may do or where the invitation stands, and the
    // actions given as children at the end.
    component PersonLine: RowLayout {
        id: line

        property string email
        property string detail

        spacing: 4
        Layout.fillWidth: true
        Layout.minimumHeight: 48

        ColumnLayout {
            spacing: 2
            Layout.fillWidth: true

            Label {
                objectName: line.objectName + "Email"
                text: line.email
                textFormat: Text.PlainText
                font.weight: Font.DemiBold
                color: Theme.text
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
            Label {
                objectName: line.objectName + "Detail"
                text: line.detail
                color: Theme.mutedText
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
        }
    }

    objectName: "membersDialog"
    title: "Pessoas e permissões"
    width: Math.min(540, (hostWindow ? hostWindow.width : 540) - 48)
    padding: 24
    topPadding: 8
    font: theme.font
    focus: true
    onOpened: (dialogModel.managing ? inviteButton : closeButton).forceActiveFocus()

    contentItem: DialogScrollArea {
        objectName: "membersBody"
        maximumHeight: Math.max(160, (dialog.hostWindow ? dialog.hostWindow.height : 600) - 220)
        spacing: 4

        Label {
            objectName: "membersCollection"
            text: dialog.dialogModel.collectionTitle
            textFormat: Text.PlainText
            font.pixelSize: 15
            font.weight: Font.Bold
            color: dialog.theme.accent
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
        Label {
            objectName: "membersNote"
            text: "Leitura permite visualizar e copiar. Apenas o proprietário administra as pessoas."
            wrapMode: Text.WordWrap
            lineHeight: 1.3
            color: Theme.mutedText
            Layout.fillWidth: true
            Layout.bottomMargin: 8
        }

        Rectangle {
            objectName: "membersTransfer"
            visible: dialog.dialogModel.transferPending
            implicitHeight: transferColumn.implicitHeight + 20
            radius: 10
            color: Theme.surface
            border.width: 1
            border.color: Theme.outline
            Layout.fillWidth: true
            Layout.bottomMargin: 8

            ColumnLayout {
                id: transferColumn
                anchors.fill: parent
                anchors.margins: 10
                anchors.leftMargin: 14
                spacing: 6

                Label {
                    text: "Transferência aguardando confirmação."
                    wrapMode: Text.WordWrap
                    color: Theme.text
                    Layout.fillWidth: true
                }
                Flow {
                    spacing: 8
                    Layout.fillWidth: true

                    DialogButton {
                        objectName: "membersAcceptTransfer"
                        visible: dialog.dialogModel.acceptTransferShown
                        kind: "outlined"
                        minimumHeight: dialog.theme.buttonMinHeight
                        text: "Aceitar e assumir cofre"
                        onClicked: dialog.dialogModel.acceptTransfer()
                    }
                    DialogButton {
                        objectName: "membersCancelTransfer"
                        visible: dialog.dialogModel.cancelTransferShown
                        kind: "text"
                        minimumHeight: dialog.theme.buttonMinHeight
                        text: "Cancelar transferência"
                        onClicked: dialog.dialogModel.cancelTransfer()
                    }
                }
            }
        }

        Repeater {
            model: dialog.dialogModel.members

            PersonLine {
                id: member
                required property var modelData
                required property int index
                objectName: "member" + index
                email: modelData.email
                detail: modelData.permission

                DialogIconButton {
                    objectName: "memberTransfer" + member.index
                    visible: member.modelData.transferShown
                    icon.source: "assets/key.png"
                    tip: "Transferir propriedade"
                    // Several rows share the tip: the reader names the person too.
                    Accessible.name: tip + " " + member.email
                    onClicked: dialog.dialogModel.transfer(member.index)
                }
                DialogIconButton {
                    objectName: "memberRemove" + member.index
                    visible: member.modelData.removeShown
                    icon.source: "assets/remove.png"
                    tip: "Remover pessoa"
                    Accessible.name: tip + " " + member.email
                    onClicked: dialog.dialogModel.remove(member.index)
                }
            }
        }

        Rectangle {
            objectName: "membersDivider"
            visible: dialog.dialogModel.managing
            implicitHeight: 1
            color: Theme.outline
            Layout.fillWidth: true
            Layout.topMargin: 8
            Layout.bottomMargin: 8
        }

        Repeater {
            model: dialog.dialogModel.invitations

            PersonLine {
                id: invitation
                required property var modelData
                required property int index
                objectName: "invitation" + index
                email: modelData.email
                detail: modelData.state

                DialogButton {
                    objectName: "invitationGrant" + invitation.index
                    visible: invitation.modelData.grantShown
                    kind: "text"
                    minimumHeight: dialog.theme.buttonMinHeight
                    text: "Liberar"
                    Accessible.name: text + " " + invitation.email
                    onClicked: dialog.dialogModel.grant(invitation.index)
                }
                DialogIconButton {
                    objectName: "invitationCancel" + invitation.index
                    icon.source: "assets/close.png"
                    tip: "Cancelar convite"
                    Accessible.name: tip + " " + invitation.email
                    onClicked: dialog.dialogModel.cancelInvitation(invitation.index)
                }
            }
        }
    }

    footer: RowLayout {
        spacing: 8

        Item {
            Layout.fillWidth: true
        }
        DialogButton {
            id: closeButton
            objectName: "membersClose"
            kind: "text"
            minimumHeight: dialog.theme.buttonMinHeight
            text: "Fechar"
            Layout.bottomMargin: 12
            Layout.rightMargin: dialog.dialogModel.managing ? 0 : 16
            onClicked: dialog.dialogModel.dismiss()
        }
        DialogButton {
            id: inviteButton
            objectName: "membersInvite"
            visible: dialog.dialogModel.managing
            minimumHeight: dialog.theme.buttonMinHeight
            text: "Convidar pessoa"
            Layout.rightMargin: 16
            Layout.bottomMargin: 12
            onClicked: dialog.dialogModel.invite()
        }
    }
}
