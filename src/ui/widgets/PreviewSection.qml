import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Varnel

// What a sort will do or has done: a notice while the folder is scanned, the
// per-category summary after a sort, else the planned moves, or a notice that
// there is nothing to preview. It only displays.
//
// A focus scope: keyboard focus in the list of planned moves stays in the
// section while the list is rebuilt (a scan shows the notice for a moment)
// and goes back to the new list's first row.
FocusScope {
    id: section
    // The scrolling page around the section: the wheel moves it on once the
    // list of planned moves has reached its end.
    property Flickable page: null

    // The first rule that holds decides what is shown.
    readonly property string mode: SortingProvider.isScanning ? "scanning"
        : SortingProvider.sortCompleted && SortingProvider.categoryCounts.length > 0 ? "summary"
        : SortingProvider.previewCount > 0 ? "plannedMoves"
        : "empty"

    implicitHeight: loader.implicitHeight

    // One step of the wheel over the list: moves the list while it can go
    // further that way, else the page.
    function _scrollOn(list, event) {
        const notches = event.angleDelta.y / 120
        const step = event.pixelDelta.y !== 0 ? event.pixelDelta.y : notches * Qt.styleHints.wheelScrollLines * 20
        if (step === 0)
            return
        const flickable = (step > 0 ? !list.atYBeginning : !list.atYEnd) ? list : page
        const top = flickable.originY - flickable.topMargin
        const bottom = Math.max(top, flickable.originY + flickable.contentHeight + flickable.bottomMargin - flickable.height)
        flickable.contentY = Math.max(top, Math.min(bottom, flickable.contentY - step))
    }

    // Never more than the rows that can be shown, whatever the number of moves.
    PreviewListModel {
        id: firstMoves
        provider: SortingProvider
    }

    Loader {
        id: loader
        width: section.width
        focus: true
        sourceComponent: section.mode === "scanning" ? scanningCard
            : section.mode === "summary" ? summaryCard
            : section.mode === "plannedMoves" ? plannedMovesCard
            : emptyCard
    }

    Component {
        id: scanningCard
        Card {
            objectName: "scanningCard"
            padding: 32
            ProgressSpinner {
                Layout.alignment: Qt.AlignHCenter
                color: AppTheme.accent
            }
            Item { implicitHeight: 16 }
            Text {
                Layout.alignment: Qt.AlignHCenter
                text: "Scanning folder..."
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                color: AppTheme.grey600
                font.pixelSize: 14
            }
        }
    }

    Component {
        id: summaryCard
        Card {
            objectName: "summaryCard"
            padding: 32
            Accessible.role: Accessible.Grouping
            Accessible.name: "Files Sorted by Category"
            Accessible.description: SortingProvider.statusMessage

            Rectangle {
                id: headlineBox
                Layout.fillWidth: true
                implicitHeight: headline.implicitHeight + 32
                color: AppTheme.withOpacity(AppTheme.success, 0.1)
                radius: 12

                RowLayout {
                    id: headline
                    anchors.fill: parent
                    anchors.margins: 16
                    spacing: 16
                    MaterialIcon {
                        name: "check_circle"
                        size: 32
                        color: AppTheme.success
                    }
                    // A stop of the Tab chain, so that the result can be
                    // read again; the status bar has told it already.
                    Text {
                        id: headlineText
                        objectName: "summaryHeadline"
                        Layout.fillWidth: true
                        activeFocusOnTab: true
                        text: SortingProvider.statusMessage
                        color: AppTheme.success
                        font.pixelSize: 18
                        font.weight: 600
                        wrapMode: Text.Wrap
                        textFormat: Text.PlainText
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                }

                FocusRing {
                    visible: headlineText.activeFocus
                    parentRadius: headlineBox.radius
                }
            }

            Item { implicitHeight: 24 }

            Text {
                Layout.alignment: Qt.AlignHCenter
                text: "Files Sorted by Category"
                Accessible.role: Accessible.Heading
                Accessible.name: text
                color: AppTheme.grey800
                font.pixelSize: 16
                font.weight: 600
            }

            Item { implicitHeight: 16 }

            // The rows, a list of their own for readers ("2 of 3"); each is a
            // stop of the Tab chain.
            ColumnLayout {
                objectName: "summaryRows"
                Layout.fillWidth: true
                spacing: 0
                Accessible.role: Accessible.List
                Accessible.name: "Files Sorted by Category"

            Repeater {
                model: SortingProvider.categoryCounts
                delegate: Item {
                    id: summaryRow
                    required property var modelData
                    objectName: "summaryRow"
                    activeFocusOnTab: true
                    Accessible.role: Accessible.ListItem
                    Accessible.name: modelData.name + ": " + modelData.count + " files"
                    Layout.fillWidth: true
                    Layout.topMargin: 8
                    Layout.bottomMargin: 8
                    implicitHeight: summaryRowContent.implicitHeight
                    FocusRing {
                        visible: summaryRow.activeFocus
                        parentRadius: 4
                    }
                    RowLayout {
                    id: summaryRowContent
                    anchors.fill: parent
                    spacing: 0
                    Text {
                        objectName: "summaryCategory"
                        Layout.fillWidth: true
                        text: summaryRow.modelData.name
                        color: AppTheme.grey700
                        font.pixelSize: 15
                        font.weight: 500
                        elide: Text.ElideRight
                    }
                    CountPill {
                        count: summaryRow.modelData.count
                        fontSize: 14
                    }
                    }
                }
            }
            }
        }
    }

    Component {
        id: plannedMovesCard
        Card {
            objectName: "plannedMovesCard"

            RowLayout {
                Layout.fillWidth: true
                Layout.margins: 20
                spacing: 8
                MaterialIcon {
                    name: "preview"
                    size: 20
                    color: AppTheme.heading
                }
                Text {
                    Layout.fillWidth: true
                    text: "Sorting Preview"
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                    color: AppTheme.heading
                    font.pixelSize: 16
                    font.weight: 600
                    elide: Text.ElideRight
                }
                CountPill {
                    objectName: "plannedCount"
                    count: SortingProvider.previewCount
                    fontSize: 13
                }
            }

            Rectangle {
                Layout.fillWidth: true
                implicitHeight: 1
                color: AppTheme.grey200
            }

            // As high as its rows, up to 400; beyond that it scrolls.
            // The rows keep a margin of 16 on either side; the scroll bar runs
            // in the right one, clear of the rows.
            ListView {
                id: moves
                objectName: "plannedMovesList"
                Layout.fillWidth: true
                implicitHeight: Math.min(400, contentHeight + topMargin + bottomMargin)
                topMargin: 16
                bottomMargin: 16
                spacing: 12
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                model: firstMoves
                Accessible.role: Accessible.List
                // A reader counts only the rows shown: the name says there are more.
                Accessible.name: SortingProvider.previewCount > firstMoves.maxRows
                    ? "Sorting Preview, " + firstMoves.maxRows + " of " + SortingProvider.previewCount + " files shown"
                    : "Sorting Preview"
                Accessible.description: SortingProvider.previewCount + " files"
                // Every row shown (20 at most) is made at once and counts as
                // shown, so that a reader counts them all and tells each one's
                // place (Qt 6.8 leaves rows kept out of view out of the list's
                // accessible children); the clip still hides them.
                displayMarginBeginning: firstMoves.maxRows * 200
                displayMarginEnd: firstMoves.maxRows * 200
                // A stop of the Tab chain, so that keyboard and screen-reader
                // users reach the rows: the arrows move from row to row, the
                // list following, and the row in hand has the focus (and so is
                // read out) and the focus ring.
                activeFocusOnTab: true
                focus: true
                keyNavigationWraps: false
                onCurrentIndexChanged: if (activeFocus) positionViewAtIndex(currentIndex, ListView.Contain)
                // Down from the last row goes on to the line of the files not shown.
                Keys.onDownPressed: event => {
                    if (currentIndex === count - 1 && moreFiles.visible)
                        moreFiles.forceActiveFocus(Qt.TabFocusReason)
                    else
                        event.accepted = false
                }
                // Another folder's moves start again at the first row.
                readonly property string shownFolder: SortingProvider.selectedFolder
                onShownFolderChanged: currentIndex = 0
                delegate: PlannedMoveRow {
                    // The view sets its rows' x itself (Qt 6.8 puts them at 0),
                    // so the margin is a shift that it leaves alone.
                    transform: Translate { x: 16 }
                    width: ListView.view.width - 32
                    focus: ListView.isCurrentItem
                    showFocus: ListView.isCurrentItem && ListView.view.activeFocus
                }
                // Moved with the pointer; readers and the keyboard go by the rows.
                ScrollBar.vertical: ScrollBar {
                    objectName: "plannedMovesScrollBar"
                    focusPolicy: Qt.NoFocus
                    Accessible.ignored: true
                    policy: moves.contentHeight + moves.topMargin + moves.bottomMargin > moves.height
                        ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff
                }

                // Where the list cannot move any further, the wheel moves the
                // page instead: in a short window the list may fill the view,
                // and the wheel must not be caught in it. The handler takes
                // every wheel step over the list: Qt 6.8's list glides on after
                // a step and passes the steps that come meanwhile to the page.
                WheelHandler {
                    enabled: section.page !== null
                    target: null
                    onWheel: event => section._scrollOn(moves, event)
                }
            }

            Text {
                id: moreFiles
                objectName: "moreFiles"
                visible: SortingProvider.previewCount > firstMoves.maxRows
                Layout.fillWidth: true
                Layout.margins: 16
                horizontalAlignment: Text.AlignHCenter
                text: "... and " + (SortingProvider.previewCount - firstMoves.maxRows) + " more files"
                // The stop after the list, so that readers reach it too; Up
                // goes back to the list's last row.
                activeFocusOnTab: visible
                Keys.onUpPressed: {
                    moves.currentIndex = moves.count - 1
                    moves.forceActiveFocus(Qt.TabFocusReason)
                }
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                FocusRing {
                    visible: parent.activeFocus
                    parentRadius: 4
                }
                color: AppTheme.grey600
                font.pixelSize: 13
                font.italic: true
            }
        }
    }

    Component {
        id: emptyCard
        Card {
            objectName: "emptyCard"
            padding: 32
            MaterialIcon {
                Layout.alignment: Qt.AlignHCenter
                name: "search_off"
                size: 48
                color: AppTheme.grey400
            }
            Item { implicitHeight: 16 }
            Text {
                Layout.alignment: Qt.AlignHCenter
                text: "No files to preview"
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                color: AppTheme.grey600
                font.pixelSize: 16
                font.weight: 500
            }
            Item { implicitHeight: 8 }
            Text {
                Layout.alignment: Qt.AlignHCenter
                text: "Select a folder to see sorting preview"
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                color: AppTheme.grey500
                font.pixelSize: 14
            }
        }
    }
}
