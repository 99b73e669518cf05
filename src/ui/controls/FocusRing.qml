import QtQuick
import Varnel

// The mark of keyboard focus: a ring drawn just outside its parent, in the
// theme's focused-border look (2 px of the primary colour). The gap keeps it
// apart from the parent's own fill, so it shows on coloured buttons too.
Rectangle {
    id: ring
    readonly property QtObject style: AppTheme.lightTheme.inputField
    // The parent's corner radius; the ring follows it at its distance.
    property real parentRadius: 12
    property real gap: 3

    objectName: "focusRing"
    anchors.fill: parent
    anchors.margins: -(gap + style.focusedBorderWidth)
    radius: parentRadius + gap + style.focusedBorderWidth
    color: "transparent"
    border.width: style.focusedBorderWidth
    border.color: style.focusedBorderColor
}
