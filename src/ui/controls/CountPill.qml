import QtQuick
import Varnel

// "{count} files" on a rounded, lightly tinted background.
Rectangle {
    id: pill
    property int count
    property int fontSize: 13

    color: AppTheme.withOpacity(AppTheme.accent, 0.1)
    radius: 20
    implicitWidth: label.implicitWidth + 24
    implicitHeight: label.implicitHeight + 12

    Text {
        id: label
        objectName: "pillText"
        anchors.centerIn: parent
        text: pill.count + " files"
        color: AppTheme.accent
        font.pixelSize: pill.fontSize
        font.weight: 600
    }
}
