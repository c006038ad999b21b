import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Keldora

// The current one-time code of an authenticator key with its remaining lifetime, refreshed every
// second while it is shown, with its copy button; one sentence instead when the key cannot be used.
ColumnLayout {
    id: otpValue

    property string keyText

    spacing: 0

    OtpValueModel {
        id: otp
        keyText: otpValue.keyText
        // The timer runs only while the element is on screen and ends with it.
        running: otpValue.visible
    }

    SecretValue {
        objectName: "otpCode"
        Layout.fillWidth: true
        visible: !otp.failed
        label: otp.caption
        value: otp.code
        secret: false
    }

    Label {
        objectName: "otpFailure"
        Layout.fillWidth: true
        visible: otp.failed
        text: otp.failureText
        wrapMode: Text.Wrap
        color: Theme.mutedText
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
