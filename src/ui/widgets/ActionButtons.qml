import QtQuick
import Varnel

// Sort and, after a real sort, Unsort beside it; the buttons present share the
// row equally. Presses start the runs without waiting for them.
//
// A busy button is disabled and so loses keyboard focus; the row, a focus
// scope, keeps it meanwhile and hands it to Sort when the run ends (Unsort is
// gone by then after an unsort), so the next Tab goes on from there.
FocusScope {
    id: buttons

    readonly property bool unsortPresent: SortingProvider.canUnsort && !SortingProvider.isScanning
        && !SortingProvider.isSorting
    readonly property real _gap: 12
    // How the focus that the row holds for a busy button came to it, so that
    // it goes back the same way (a ring only when it came from the keyboard).
    property int _heldFocusReason: Qt.OtherFocusReason
    // The keyboard is on the row and came there from the keyboard.
    readonly property bool keyboardOnIt: activeFocus && _heldFocusReason !== Qt.MouseFocusReason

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

    // Remembers how the user put focus on a button; focus that the toolkit
    // moves by itself comes with the "other" reason and is not the user's.
    function _noteFocusOf(button) {
        if (button.activeFocus && button.focusReason !== Qt.OtherFocusReason)
            _heldFocusReason = button.focusReason
    }

    // Run once the buttons have followed a change of the holder: a button
    // that is hidden or disabled gives its focus to the row, and the row
    // gives it to Sort as soon as Sort can be pressed again. Focus the user
    // has taken elsewhere meanwhile stays where it is.
    function _settleFocus() {
        if (!buttons.activeFocus)
            return
        const usable = button => button.visible && button.enabled
        for (const button of [sortButton, unsortButton]) {
            if (button.activeFocus && !usable(button))
                button.focus = false
        }
        if (!sortButton.activeFocus && !unsortButton.activeFocus) {
            if (usable(sortButton))
                sortButton.forceActiveFocus(_heldFocusReason)
            return
        }
        // The toolkit gives focus back to a button enabled again without
        // saying how it first came there.
        for (const button of [sortButton, unsortButton]) {
            if (button.activeFocus && button.focusReason === Qt.OtherFocusReason)
                button.focusReason = _heldFocusReason
        }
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
        // An empty preview is seen at a glance; a reader hears it here,
        // since a press then changes nothing.
        Accessible.description: SortingProvider.hasSelectedFolder && SortingProvider.previewCount === 0
            ? "Nothing to sort"
            : SortingProvider.isDryRun ? "Dry Run (Preview Only): " + SortingProvider.previewCount + " files"
                                       : SortingProvider.previewCount + " files"
        onClicked: if (buttons._sortAllowed()) SortingProvider.startSort()
        onActiveFocusChanged: buttons._noteFocusOf(sortButton)
        onFocusReasonChanged: buttons._noteFocusOf(sortButton)
        onEnabledChanged: Qt.callLater(buttons._settleFocus)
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
        onEnabledChanged: Qt.callLater(buttons._settleFocus)
        onVisibleChanged: Qt.callLater(buttons._settleFocus)
    }
}
