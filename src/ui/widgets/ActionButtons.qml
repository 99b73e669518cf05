import QtQuick
import Varnel

// Sort and, after a real sort, Unsort beside it; the buttons present share the
// row equally. Presses start the runs without waiting for them.
//
// A busy button is disabled and so loses keyboard focus; the row, a focus
// scope, keeps it meanwhile and hands it back to Sort when the run ends (Unsort
// is gone by then after an unsort), so the next Tab goes on from there.
FocusScope {
    id: buttons

    readonly property bool unsortPresent: SortingProvider.canUnsort && !SortingProvider.isScanning
        && !SortingProvider.isSorting
    readonly property real _gap: 12
    // How the focus that the row holds for a busy button came to it, so that
    // it goes back the same way (a ring only when it came from the keyboard).
    property int _heldFocusReason: Qt.OtherFocusReason

    // Read at the press too: the holder may have moved on since the buttons
    // were last drawn.
    function _sortAllowed() {
        return SortingProvider.hasSelectedFolder && !SortingProvider.isScanning && !SortingProvider.isSorting
            && !SortingProvider.isUnsorting
    }
    function _unsortAllowed() {
        return SortingProvider.canUnsort && !SortingProvider.isScanning && !SortingProvider.isSorting
            && !SortingProvider.isUnsorting
    }

    function _noteFocusOf(button) {
        if (button.activeFocus)
            _heldFocusReason = button.focusReason
    }

    function _giveBackFocus() {
        // Only when the row itself holds the focus: a user who has moved on
        // meanwhile keeps the place they went to.
        if (buttons.activeFocus && !sortButton.activeFocus && !unsortButton.activeFocus && sortButton.enabled)
            sortButton.forceActiveFocus(_heldFocusReason)
    }

    implicitHeight: sortButton.implicitHeight

    RaisedButton {
        id: sortButton
        objectName: "sortButton"
        width: buttons.unsortPresent ? (buttons.width - buttons._gap) / 2 : buttons.width
        height: parent.height
        text: SortingProvider.isSorting ? "Sorting..." : "Sort"
        iconName: "sort"
        busy: SortingProvider.isSorting
        enabled: buttons._sortAllowed()
        Accessible.description: SortingProvider.isDryRun ? "Dry Run (Preview Only): " + SortingProvider.previewCount + " files"
                                                         : SortingProvider.previewCount + " files"
        onClicked: if (buttons._sortAllowed()) SortingProvider.startSort()
        onActiveFocusChanged: buttons._noteFocusOf(sortButton)
        onFocusReasonChanged: buttons._noteFocusOf(sortButton)
        onEnabledChanged: if (enabled) buttons._giveBackFocus()
    }

    RaisedButton {
        id: unsortButton
        objectName: "unsortButton"
        visible: buttons.unsortPresent
        x: sortButton.width + buttons._gap
        width: (buttons.width - buttons._gap) / 2
        height: parent.height
        text: SortingProvider.isUnsorting ? "Unsorting..." : "Unsort"
        iconName: "undo"
        busy: SortingProvider.isUnsorting
        backgroundColor: "#FF9800"
        enabled: !SortingProvider.isUnsorting
        Accessible.description: "Moves the files of the last sort back"
        onClicked: if (buttons._unsortAllowed()) SortingProvider.startUnsort()
        onActiveFocusChanged: buttons._noteFocusOf(unsortButton)
        onFocusReasonChanged: buttons._noteFocusOf(unsortButton)
    }
}
