import QtQuick
import QtQuick.Shapes

// An indeterminate circular progress indicator: an arc that turns while it
// grows and shrinks.
Item {
    id: spinner
    property color color: "#5B8DEF"
    property real lineWidth: 4
    property bool running: visible

    implicitWidth: 36
    implicitHeight: 36

    Shape {
        id: ring
        anchors.fill: parent

        property real sweep: 30

        ShapePath {
            strokeColor: spinner.color
            strokeWidth: spinner.lineWidth
            fillColor: "transparent"
            capStyle: ShapePath.FlatCap

            PathAngleArc {
                centerX: ring.width / 2
                centerY: ring.height / 2
                radiusX: (ring.width - spinner.lineWidth) / 2
                radiusY: (ring.height - spinner.lineWidth) / 2
                startAngle: -90
                sweepAngle: ring.sweep
            }
        }

        RotationAnimator on rotation {
            from: 0
            to: 360
            duration: 1400
            loops: Animation.Infinite
            running: spinner.running
        }

        SequentialAnimation on sweep {
            loops: Animation.Infinite
            running: spinner.running
            NumberAnimation { from: 30; to: 270; duration: 700; easing.type: Easing.InOutCubic }
            NumberAnimation { from: 270; to: 30; duration: 700; easing.type: Easing.InOutCubic }
        }
    }
}
