pragma ComponentBehavior: Bound
import QtQuick
import Keldora

// Lays the notice over the content: the content fills the area, the card sits in the top-right
// corner. A card with a new text cross-fades with the old one; the same text keeps its card.
Item {
    id: noticeLayer

    property string text
    property bool error
    default property alias content: contentArea.data
    readonly property NoticeLayerModel notice: NoticeLayerModel {
        text: noticeLayer.text
        error: noticeLayer.error
        accessibleNavigation: PlatformAccessibility.navigationActive
    }
    property FadingNoticeCard currentCard: null

    function refresh() {
        const wanted = notice.shown ? notice.text : "";
        if (currentCard !== null && currentCard.text === wanted) {
            if (currentCard.error !== notice.error) {
                currentCard.error = notice.error;
                PlatformAccessibility.announce(currentCard);
            }
            return;
        }
        if (currentCard !== null)
            currentCard.leave();
        currentCard = wanted === "" ? null : cardComponent.createObject(strip, {
            "text": wanted,
            "error": notice.error
        });
    }

    // The screen's environment changed: the dismiss schedule runs again.
    onWidthChanged: notice.scheduleDismissal()
    onHeightChanged: notice.scheduleDismissal()

    Connections {
        target: noticeLayer.notice
        function onShownChanged() {
            noticeLayer.refresh();
        }
        function onInputsChanged() {
            noticeLayer.refresh();
        }
    }
    Component.onCompleted: refresh()

    Item {
        id: contentArea
        anchors.fill: parent
    }

    Item {
        id: strip
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.topMargin: 12
    }

    // A card that fades in when it appears and fades out before it goes away.
    component FadingNoticeCard: NoticeCard {
        id: card
        objectName: "noticeCard"
        anchors.top: parent.top
        anchors.right: parent.right
        width: Math.min(420, parent.width)
        opacity: 0
        onDismiss: noticeLayer.notice.dismiss()

        function leave() {
            objectName = "noticeCardLeaving";
            fadeIn.stop();
            fadeOut.start();
        }

        NumberAnimation {
            id: fadeIn
            target: card
            property: "opacity"
            to: 1
            duration: Theme.noticeFadeMs
        }
        SequentialAnimation {
            id: fadeOut
            NumberAnimation {
                target: card
                property: "opacity"
                to: 0
                duration: Theme.noticeFadeMs
            }
            ScriptAction {
                script: card.destroy()
            }
        }
        Component.onCompleted: {
            fadeIn.start();
            PlatformAccessibility.announce(card);
        }
    }

    Component {
        id: cardComponent
        FadingNoticeCard {}
    }
}
