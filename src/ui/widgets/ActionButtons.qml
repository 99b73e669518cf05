import QtQuick
import Varnel

// Sort and, after a real sort, Unsort beside it; the buttons present share the
// row equally. Presses start the runs without waiting for them.
Item {
    id: buttons

    readonly property bool unsortPresent: SortingProvider.canUnsort && !SortingProvider.isScanning
        && !SortingProvider.isSorting
    readonly property real _gap: 12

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
        onClicked: if (buttons._sortAllowed()) SortingProvider.startSort()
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
        onClicked: if (buttons._unsortAllowed()) SortingProvider.startUnsort()
    }
}
