import QtQuick
import QtQuick.Controls
import Varnel

// The one screen: a fixed header, a scrolling column of sections and a fixed
// status bar, over a background that shades from white to grey.
Item {
    id: screen

    readonly property int columnMaxWidth: 700
    readonly property int contentMargin: 24

    // Asks for a folder and hands it to the holder. Cancelling changes
    // nothing; a failing dialog is not caught, and Browse stays usable.
    function _selectFolder() {
        const path = FolderPicker.pickFolder()
        if (path === undefined)
            return
        // The screen may have been taken off the window while the dialog was open.
        if (!screen.Window.window)
            return
        SortingProvider.setSelectedFolder(path)
    }

    // Brings a control that keyboard focus has moved to into view, with the
    // content's margin around it. A control clicked with the mouse is in
    // view already and the page stays where the user put it. (A preview row
    // is no control and gets focus from the keyboard only.)
    function _showFocusedControl() {
        const item = Window.activeFocusItem
        const byKeyboard = item && (item.visualFocus === undefined || item.visualFocus)
        if (!byKeyboard || !content.contentItem || !_isInside(item, content.contentItem))
            return
        const top = item.mapToItem(content.contentItem, 0, 0).y - contentMargin
        const bottom = top + item.height + 2 * contentMargin
        const lowest = Math.max(0, content.contentHeight - content.height)
        if (top < content.contentY)
            content.contentY = Math.max(0, top)
        else if (bottom > content.contentY + content.height)
            content.contentY = Math.min(lowest, bottom - content.height)
    }

    // A new summary of a run started from the keyboard is brought into
    // view, the buttons above it kept in view where the window is tall
    // enough for both: every row within reach of a screen reader's review,
    // which reads only what is on screen. After a click the page stays where
    // the user put it.
    // The summary keeps coming into view as its rows are laid out, until the
    // user moves the page or it goes.
    property bool _followSummary: false
    function _summaryShown() {
        _followSummary = preview.mode === "summary" && actionButtons.keyboardOnIt
        Qt.callLater(_showSummary)
    }
    function _showSummary() {
        if (!_followSummary || preview.mode !== "summary" || !content.contentItem)
            return
        const top = actionButtons.mapToItem(content.contentItem, 0, 0).y - contentMargin
        const bottom = preview.mapToItem(content.contentItem, 0, preview.height).y + contentMargin
        const lowest = Math.max(0, content.contentHeight - content.height)
        if (bottom > content.contentY + content.height)
            content.contentY = Math.max(0, Math.min(lowest, top, bottom - content.height))
    }

    function _isInside(item, ancestor) {
        for (let parent = item; parent; parent = parent.parent) {
            if (parent === ancestor)
                return true
        }
        return false
    }

    Connections {
        target: screen.Window.window
        // Once the list around a row has moved to it as well.
        function onActiveFocusItemChanged() { Qt.callLater(screen._showFocusedControl) }
    }

    // The window opens with the keyboard on Browse, the first thing to do
    // (without the focus mark, which the keyboard brings). Readers learn of
    // the focus only from a change while the window is active: the first
    // time it is, Browse takes the focus again.
    Component.onCompleted: folderSelector.focusBrowse()
    property bool _focusToldOnce: false
    Connections {
        target: screen.Window.window
        function onActiveChanged() {
            if (screen._focusToldOnce || !screen.Window.window.active)
                return
            screen._focusToldOnce = true
            folderSelector.refocusBrowse()
        }
    }

    // Ctrl+O opens the folder picker, as in other Windows apps.
    Shortcut {
        sequence: StandardKey.Open
        onActivated: screen._selectFolder()
    }

    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0; color: AppTheme.white }
            GradientStop { position: 1; color: AppTheme.grey50 }
        }
    }

    Flickable {
        id: content
        objectName: "contentArea"
        anchors.top: header.bottom
        anchors.bottom: statusBar.top
        anchors.left: parent.left
        anchors.right: parent.right
        contentWidth: width
        contentHeight: sections.height + 2 * screen.contentMargin
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        onMovementStarted: screen._followSummary = false
        // The column places the sections when the frame is prepared, after
        // the summary has grown.
        onContentHeightChanged: if (screen._followSummary) Qt.callLater(screen._showSummary)
        // Moved with the pointer; readers and the keyboard go by the controls.
        ScrollBar.vertical: ScrollBar {
            focusPolicy: Qt.NoFocus
            Accessible.ignored: true
        }

        Column {
            id: sections
            objectName: "sections"
            y: screen.contentMargin
            width: Math.max(0, Math.min(screen.columnMaxWidth, content.width - 2 * screen.contentMargin))
            x: (content.width - width) / 2
            spacing: 0

            FolderSelector {
                id: folderSelector
                objectName: "folderSelector"
                width: parent.width
                dropHighlighted: folderDrop.folder !== ""
                onSelectFolder: screen._selectFolder()
            }
            Item { width: 1; height: 24 }
            OptionsSection {
                width: parent.width
            }
            Item { width: 1; height: 24 }
            ActionButtons {
                id: actionButtons
                objectName: "actionButtons"
                width: parent.width
            }
            Item { width: 1; height: 32 }
            PreviewSection {
                id: preview
                objectName: "previewSection"
                width: parent.width
                page: content
                onModeChanged: screen._summaryShown()
                onHeightChanged: if (screen._followSummary) Qt.callLater(screen._showSummary)
            }
        }
    }

    // A folder dragged onto the window is chosen as with Browse. Only one
    // local folder is taken: a file, several items or a web address is
    // refused while it is dragged, so the pointer shows that it cannot drop.
    DropArea {
        id: dropArea
        objectName: "folderDropArea"
        anchors.fill: parent

        FolderDropCheck {
            id: folderDrop
            objectName: "folderDropCheck"
        }

        onEntered: drag => {
            folderDrop.check(drag.urls)
            // One local item is held on to while the disk is asked whether
            // it is a folder (an answer that comes before the pointer moves
            // again); anything else is refused at once.
            drag.accepted = folderDrop.mayBeFolder
        }
        onPositionChanged: drag => { drag.accepted = folderDrop.folder !== "" }
        onExited: folderDrop.clear()
        onDropped: drop => {
            const folder = folderDrop.folder
            folderDrop.clear()
            if (folder === "") {
                drop.accepted = false
                return
            }
            drop.acceptProposedAction()
            SortingProvider.setSelectedFolder(folder)
        }
    }

    AppHeader {
        id: header
        objectName: "appHeader"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
    }

    StatusBar {
        id: statusBar
        objectName: "statusBar"
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: parent.right
    }
}
