import QtQuick
import QtQuick.Controls
import Varnel

// A flat, rounded button with an optional icon before its label, in the
// theme's raised-button looks. While `busy`, a spinner takes the icon's place.
Button {
    id: control
    readonly property QtObject style: AppTheme.lightTheme.raisedButton

    property string iconName
    property bool busy: false
    property color backgroundColor: style.background
    property color foregroundColor: style.foreground

    // A busy button cannot be pressed but keeps its colours, so that its
    // white spinner stays visible; an idle disabled button greys out.
    readonly property bool _inColour: enabled || busy
    readonly property color _currentForeground: _inColour ? foregroundColor : style.disabledForeground

    leftPadding: style.horizontalPadding
    rightPadding: style.horizontalPadding
    topPadding: style.verticalPadding
    bottomPadding: style.verticalPadding
    leftInset: 0
    rightInset: 0
    topInset: 0
    bottomInset: 0
    spacing: 8
    font.pixelSize: style.fontSize
    font.weight: style.fontWeight
    font.capitalization: Font.MixedCase

    // Read out as its label; the caller adds what the button acts on.
    Accessible.role: Accessible.Button
    Accessible.name: text

    // Enter presses the button as Space does, as in other Windows apps.
    Keys.onReturnPressed: if (enabled) clicked()
    Keys.onEnterPressed: if (enabled) clicked()

    HoverHandler {
        cursorShape: Qt.PointingHandCursor
        enabled: control.enabled
    }

    background: Rectangle {
        implicitHeight: 40
        radius: control.style.radius
        color: control._inColour ? control.backgroundColor : control.style.disabledBackground

        // Hover and press show as a light veil over the fill.
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: control.foregroundColor
            opacity: !control.enabled ? 0 : control.down ? 0.2 : (control.visualFocus || control.hovered ? 0.08 : 0)
        }

        FocusRing {
            visible: control.visualFocus
            parentRadius: control.style.radius
        }
    }

    contentItem: Item {
        id: content
        readonly property bool hasIcon: control.busy || control.iconName !== ""
        readonly property real iconSpace: hasIcon ? 20 + control.spacing : 0

        implicitWidth: iconSpace + label.implicitWidth
        implicitHeight: Math.max(hasIcon ? 20 : 0, label.implicitHeight)

        Row {
            anchors.centerIn: parent
            spacing: control.spacing

            ProgressSpinner {
                objectName: "busyIndicator"
                visible: control.busy
                width: 20
                height: 20
                lineWidth: 2
                color: "#FFFFFF"
                anchors.verticalCenter: parent.verticalCenter
            }
            MaterialIcon {
                objectName: "buttonIcon"
                visible: !control.busy && control.iconName !== ""
                name: control.iconName
                size: 20
                color: control._currentForeground
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                id: label
                objectName: "buttonLabel"
                text: control.text
                font: control.font
                color: control._currentForeground
                elide: Text.ElideRight
                width: Math.min(implicitWidth, control.availableWidth - content.iconSpace)
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }
}
