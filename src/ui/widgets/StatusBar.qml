import QtQuick
import QtQuick.Layouts
import Varnel

// The bar along the bottom of the window: the status line in its colour, the
// profile and the platform.
Rectangle {
    id: bar

    // The colour of a status message, by the words it contains. A failure
    // word wins over a success word, and a success word over a busy word.
    function _getStatusColor(message) {
        const text = message.toLowerCase()
        if (text.includes("error") || text.includes("failed"))
            return "#E74C3C"
        if (text.includes("success") || text.includes("sorted"))
            return "#27AE60"
        if (text.includes("scanning") || text.includes("sorting"))
            return "#F39C12"
        return "#616161"
    }

    // One labelled item of the bar: the label in grey, then the value in
    // semi-bold in its colour. The value is cut short when the item is given
    // less than its full width.
    component StatusItem: Item {
        property alias label: labelText.text
        property alias value: valueText.text
        property alias color: valueText.color
        readonly property real labelWidth: labelText.implicitWidth + 6

        implicitWidth: labelWidth + valueText.implicitWidth
        implicitHeight: Math.max(labelText.implicitHeight, valueText.implicitHeight)

        Text {
            id: labelText
            anchors.verticalCenter: parent.verticalCenter
            color: AppTheme.grey600
            font.pixelSize: 12
        }
        Text {
            id: valueText
            objectName: "statusValue"
            anchors.verticalCenter: parent.verticalCenter
            x: parent.labelWidth
            width: parent.width - x
            font.pixelSize: 12
            font.weight: 600
            elide: Text.ElideRight
            maximumLineCount: 1
            textFormat: Text.PlainText
        }
    }

    color: AppTheme.white
    implicitHeight: statusItem.implicitHeight + 24

    Rectangle {
        width: parent.width
        height: 1
        color: AppTheme.grey200
    }

    // Status, a wide gap, Profile, then Platform pushed to the right edge.
    // Only the status message gives way when the bar is narrow.
    Item {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 24
        anchors.rightMargin: 24
        readonly property real wideGap: 32
        readonly property real smallestSpace: 16

        StatusItem {
            id: statusItem
            objectName: "statusItem"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(labelWidth, Math.min(implicitWidth, row.width - row.wideGap - profileItem.width
                                                 - row.smallestSpace - platformItem.width))
            label: "Status:"
            value: SortingProvider.statusMessage
            color: bar._getStatusColor(SortingProvider.statusMessage)
        }
        StatusItem {
            id: profileItem
            objectName: "profileItem"
            anchors.verticalCenter: parent.verticalCenter
            x: statusItem.width + row.wideGap
            width: implicitWidth
            label: "Profile:"
            value: "Default"
            color: AppTheme.grey700
        }
        StatusItem {
            id: platformItem
            objectName: "platformItem"
            anchors.verticalCenter: parent.verticalCenter
            x: row.width - width
            width: implicitWidth
            label: "Platform:"
            value: SortingProvider.platformName
            color: AppTheme.accent
        }
    }
}
