import QtQuick
import QtQuick.Controls
import Varnel

// The bar along the bottom of the window: the status line in its colour, the
// profile and the platform.
Rectangle {
    id: bar

    // A status bar for screen readers, made of its three items. It has no
    // name of its own, so that a new message is one change (of the status
    // item), and asking for the bar reads each item once.
    Accessible.role: Accessible.StatusBar

    // Each new message is told once, without moving the focus.
    // What readers are told, for tests.
    readonly property StatusAnnouncer announcer: announcer
    StatusAnnouncer {
        id: announcer
        source: bar
        provider: SortingProvider
    }

    // The status as readers find it in the bar: every message at once, but
    // a run's progress, which changes every frame, at most once a second, so
    // that a long run does not flood the reader with name changes (it is
    // told its progress by the announcer).
    QtObject {
        id: readerStatus
        property string text: SortingProvider.statusMessage
        readonly property string latest: SortingProvider.statusMessage
        readonly property bool running: SortingProvider.isSorting || SortingProvider.isUnsorting
        onLatestChanged: {
            if (!running) {
                paced.stop()
                text = latest
            } else if (!paced.running) {
                text = latest
                paced.start()
            }
        }
        onRunningChanged: if (!running) text = latest
        // Once a second while the progress goes on; a second without news
        // ends it, and the next message is taken at once.
        property Timer paced: Timer {
            interval: 1000
            repeat: true
            onTriggered: {
                if (readerStatus.text === readerStatus.latest)
                    stop()
                else
                    readerStatus.text = readerStatus.latest
            }
        }
    }

    // Where Qt has no announcements, these objects of the notification role
    // tell the messages in turn: readers speak one when it becomes visible,
    // as the status bar's notification. They draw nothing.
    Repeater {
        model: announcer.usesAnnouncementEvents ? 0 : announcer.slotCount
        delegate: Item {
            required property int index
            objectName: "statusAnnouncement"
            visible: announcer.slotsShown[index]
            width: 0
            height: 0
            Accessible.role: Accessible.Notification
            Accessible.name: announcer.slotTexts[index]
        }
    }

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

    // One labelled item of the bar: the label in grey, a narrow gap, then the
    // value in semi-bold in `color`, both in the same small size. `value` and
    // `color` may be given as Qt.binding() so that the item follows the holder.
    function _buildStatusItem(label, value, color) {
        return statusItemComponent.createObject(row, { label: label, value: value, color: color })
    }

    component StatusItem: Item {
        property alias label: labelText.text
        property alias value: valueText.text
        property alias color: valueText.color
        // More to read while the pointer rests on the value (the files a
        // run did not move); empty for none.
        property string details
        // The details show also while the keyboard is on them.
        property bool detailsShown: false
        readonly property real labelWidth: labelText.implicitWidth + 6

        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
        implicitWidth: labelWidth + valueText.implicitWidth

        implicitHeight: Math.max(labelText.implicitHeight, valueText.implicitHeight)

        // What a reader finds in the value; the status item gives it the
        // message at its own pace.
        property string readerValue: value

        // What a reader is told of the item: label and value as one text,
        // and after a sort or unsort that left files where they were, which
        // files and why. (Kept apart from the item itself, whose `value`
        // would be sent to readers as a second change of every message.)
        Item {
            objectName: "itemReader"
            anchors.fill: parent
            Accessible.role: Accessible.StaticText
            Accessible.name: labelText.text + " " + parent.readerValue
            Accessible.description: parent.details
        }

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
            // The value is cut short when the item is given less than its full width.
            width: parent.width - x
            font.pixelSize: 12
            font.weight: 600
            elide: Text.ElideRight
            maximumLineCount: 1
            textFormat: Text.PlainText

            HoverHandler { id: valueHover }
            OverflowToolTip {
                target: valueText
                shown: valueHover.hovered && valueText.parent.details.length === 0
            }
            ToolTip {
                objectName: "detailsToolTip"
                text: valueText.parent.details
                visible: (valueHover.hovered || valueText.parent.detailsShown) && text.length > 0
                delay: 600
            }
        }
    }

    Component {
        id: statusItemComponent
        StatusItem {}
    }

    // The three items, built once; their values follow the holder.
    property Item statusItem
    property Item profileItem
    property Item platformItem

    Component.onCompleted: {
        statusItem = _buildStatusItem("Status:", Qt.binding(() => SortingProvider.statusMessage),
                                      Qt.binding(() => _getStatusColor(SortingProvider.statusMessage)))
        profileItem = _buildStatusItem("Profile:", "Default", AppTheme.grey700)
        platformItem = _buildStatusItem("Platform:", Qt.binding(() => SortingProvider.platformName), AppTheme.accent)
        statusItem.readerValue = Qt.binding(() => readerStatus.text)
        statusItem.details = Qt.binding(() => SortingProvider.failureDetails)
        statusItem.detailsShown = Qt.binding(() => filesLeft.activeFocus)
        statusItem.objectName = "statusItem"
        profileItem.objectName = "profileItem"
        platformItem.objectName = "platformItem"

        // Status, a wide gap, Profile, then Platform pushed to the right edge.
        // Only the status message gives way when the bar is narrow.
        profileItem.width = Qt.binding(() => profileItem.implicitWidth)
        platformItem.width = Qt.binding(() => platformItem.implicitWidth)
        statusItem.width = Qt.binding(() => Math.max(statusItem.labelWidth, Math.min(statusItem.implicitWidth,
            row.width - row.wideGap - profileItem.width - row.smallestSpace - platformItem.width)))
        profileItem.x = Qt.binding(() => statusItem.width + row.wideGap)
        platformItem.x = Qt.binding(() => row.width - platformItem.width)
    }

    color: AppTheme.white
    implicitHeight: (statusItem ? statusItem.implicitHeight : 0) + 24

    Rectangle {
        width: parent.width
        height: 1
        color: AppTheme.grey200
    }

    Item {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 24
        anchors.rightMargin: 24
        readonly property real wideGap: 32
        readonly property real smallestSpace: 16

        // After a run that left files where they were: a stop of the Tab
        // chain over the status message, a list that readers walk with the
        // arrows ("icon.png: access denied, 1 of 3"), named with how many in
        // all; the details show beside it as they do under the pointer.
        Item {
            id: filesLeft
            objectName: "filesLeftList"
            readonly property var lines: SortingProvider.failedFileLines
            property int current: 0
            onLinesChanged: current = 0

            visible: lines.length > 0
            x: bar.statusItem ? bar.statusItem.x : 0
            width: bar.statusItem ? bar.statusItem.width : 0
            height: parent.height
            activeFocusOnTab: visible
            // Out of the readers' tree while there is nothing in it.
            Accessible.ignored: !visible
            Accessible.role: Accessible.List
            Accessible.name: SortingProvider.failureSummary
            Accessible.focusable: true
            Keys.onDownPressed: current = Math.min(current + 1, lines.length - 1)
            Keys.onUpPressed: current = Math.max(current - 1, 0)
            Keys.onPressed: event => {
                if (event.key === Qt.Key_Home)
                    current = 0
                else if (event.key === Qt.Key_End)
                    current = lines.length - 1
                else
                    return
                event.accepted = true
            }

            FocusRing {
                visible: filesLeft.activeFocus
                parentRadius: 4
            }

            Repeater {
                model: filesLeft.lines
                delegate: Item {
                    id: fileLeft
                    required property string modelData
                    required property int index
                    objectName: "fileLeft"
                    anchors.fill: parent
                    Accessible.role: Accessible.ListItem
                    Accessible.name: modelData
                    Accessible.focusable: true
                    Accessible.focused: filesLeft.activeFocus && filesLeft.current === index
                    Accessible.selected: filesLeft.current === index
                    ReaderFocus {
                        target: fileLeft
                        active: fileLeft.Accessible.focused
                    }
                }
            }
        }
    }
}
