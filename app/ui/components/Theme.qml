pragma Singleton
import QtQuick
import Keldora

// The application's visual identity: colours, type and motion shared by every screen.
QtObject {
    readonly property color accent: "#15D18A"
    readonly property color workspaceAccent: "#54D6A4"
    readonly property color background: "#090E12"
    readonly property color surface: "#10181E"
    readonly property color surfaceHigh: "#18232B"
    readonly property color outline: "#3B4B56"
    readonly property color text: "#E7EEF2"
    readonly property color mutedText: "#93A4AF"
    readonly property color errorNoticeIcon: "#E6BC79"
    // Error texts inside screens and dialogs.
    readonly property color error: "#F2A49C"
    readonly property color infoNoticeIcon: "#74B9DF"
    readonly property color modalDim: "#B3000000"
    readonly property string fontFamily: "Manrope"

    readonly property bool animationsEnabled: PlatformAccessibility.animationsEnabled
    // Durations in milliseconds; zero when the platform asks for no animations.
    readonly property int themeChangeMs: animationsEnabled ? 200 : 0
    readonly property int noticeFadeMs: animationsEnabled ? 180 : 0
    readonly property int menuOpenMs: animationsEnabled ? 160 : 0
}
