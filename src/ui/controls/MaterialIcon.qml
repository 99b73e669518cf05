import QtQuick
import Varnel

// One icon of the bundled Material Icons font, named by its ligature
// ("folder_open"), in a square of `size`.
Text {
    id: icon
    property string name
    property real size: 24

    text: name
    color: AppTheme.heading
    font.family: AppTheme.iconFontFamily
    font.pixelSize: size
    textFormat: Text.PlainText
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    width: size
    height: size
}
