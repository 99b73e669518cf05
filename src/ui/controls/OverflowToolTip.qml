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
    // The text only while the pointer rests on it: a tooltip's name reaches
    // screen readers even while it is hidden, and the status line's value
    // changes every frame during a run.
    text: shown ? target.text : ""
    visible: shown && target.truncated
    delay: 600
    // As wide as the text on one line; longer texts wrap inside the window
    // instead of running off its edge.
    width: Math.min(oneLine.advanceWidth + leftPadding + rightPadding + 1,
                    Math.max(0, (target.Window.width || oneLine.advanceWidth) - 2 * margins))

    TextMetrics {
        id: oneLine
        font: tip.font
        text: tip.text
    }
}
