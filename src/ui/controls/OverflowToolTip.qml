import QtQuick
import QtQuick.Controls
import Varnel

// Shows the whole of a text that is cut short at its edge, while the pointer
// rests on it. Put it and a HoverHandler inside the Text:
//   HoverHandler { id: hover }
//   OverflowToolTip { target: parent; shown: hover.hovered }
ToolTip {
    id: tip
    required property Text target
    property bool shown: false

    objectName: "overflowToolTip"
    parent: target
    text: target.text
    visible: shown && target.truncated
    delay: 600
    // Long texts wrap inside the window instead of running off its edge.
    width: Math.min(implicitWidth, Math.max(0, (target.Window.width || implicitWidth) - 2 * margins))
}
