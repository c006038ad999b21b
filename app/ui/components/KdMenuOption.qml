import QtQuick

// One entry of a KdCompactMenu. Without an `optionId` it is a section header that cannot be
// chosen.
QtObject {
    property string optionId
    property string title
    property url icon
}
