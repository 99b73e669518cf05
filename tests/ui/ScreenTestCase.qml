import QtQuick
import QtTest
import Varnel

// A test case driving the whole application window, with the engine's real
// SortingProvider and its FakeFolderPicker.
TestCase {
    id: testCase
    // The VarnelApp under test.
    property var app

    when: windowShown

    // How long a wait for the screen may last. Generous, since a busy machine
    // can be slow to draw and to run timers; only a test that fails anyway
    // waits this long.
    readonly property int waitLimit: 10000

    function find(name, parent) {
        const item = findChild(parent || app.contentItem, name)
        verify(item, "no item named " + name)
        return item
    }

    // Every item named `name` below `parent`, in child order.
    function findAll(parent, name) {
        let found = []
        const children = parent.children || []
        for (let i = 0; i < children.length; ++i) {
            if (children[i].objectName === name)
                found.push(children[i])
            found = found.concat(findAll(children[i], name))
        }
        return found
    }

    // Resizes the window and waits until the screen has followed.
    function resizeWindow(width, height) {
        app.width = width
        app.height = height
        tryCompare(app.contentItem, "width", width, waitLimit)
        tryCompare(app.contentItem, "height", height, waitLimit)
    }

    // Has `item`'s window (the app's by default) draw a frame and waits until
    // it is done: layouts are settled, and the window system's own events
    // that came meanwhile (a resize's pointer events) have been handled
    // before the test sends its next input.
    function waitForFrame(item) {
        const target = item || app.contentItem
        target.Window.window.update()
        verify(waitForRendering(target, waitLimit), "the window drew no frame")
    }

    // Makes the app's window the one that gets the keys, as a click on it
    // does (the test's own window holds them otherwise).
    function activateWindow() {
        app.requestActivate()
        tryVerify(() => app.active, waitLimit, "the window did not become active")
    }

    function idle() {
        return !SortingProvider.isScanning && !SortingProvider.isSorting && !SortingProvider.isUnsorting
    }

    // What the preview must show for the holder's current state.
    function expectedPreview() {
        if (SortingProvider.isScanning)
            return "scanning"
        if (SortingProvider.sortCompleted && SortingProvider.categoryCounts.length > 0)
            return "summary"
        return SortingProvider.previewCount > 0 ? "plannedMoves" : "empty"
    }

    // The screen redraws at most once a frame; this waits until it shows the
    // holder's latest state.
    function waitForView() {
        tryVerify(() => find("statusItem").value === SortingProvider.statusMessage
                  && find("previewSection").mode === expectedPreview()
                  && find("sortButton").busy === SortingProvider.isSorting
                  && find("unsortButton").busy === SortingProvider.isUnsorting
                  && find("pathText").text === (SortingProvider.hasSelectedFolder
                                                ? SortingProvider.selectedFolder : "/path/to/your/folder"),
                  waitLimit, "the screen did not catch up with the state")
    }

    // A run has ended and the screen shows its result, laid out: the rows of
    // a new list are made when the list lays itself out before a frame.
    function waitUntilIdle() {
        tryVerify(idle, waitLimit, "a run did not end")
        waitForView()
        waitForFrame()
    }

    // Chooses `folder` with Browse, as a user would, and waits for its scan.
    function browseTo(folder) {
        FolderPicker.failure = ""
        FolderPicker.cancels = false
        FolderPicker.answer = folder
        mouseClick(find("browseButton"))
        compare(SortingProvider.selectedFolder, folder)
        waitUntilIdle()
    }

    function browseToNewFolder(fileNames) {
        const folder = TestSupport.createFolder(fileNames)
        browseTo(folder)
        return folder
    }

    function sortFor(real) {
        SortingProvider.toggleDryRun(!real)
        mouseClick(find("sortButton"))
        waitUntilIdle()
    }

    // The planned moves as the list shows them: [{fileName, categoryName}].
    function shownPlannedMoves() {
        const list = find("plannedMovesList")
        let rows = []
        for (let i = 0; i < list.count; ++i) {
            list.positionViewAtIndex(i, ListView.Contain)
            const row = list.itemAtIndex(i)
            verify(row, "row " + i + " was not built")
            rows.push({ fileName: find("fileName", row).text, categoryName: find("categoryName", row).text,
                        fileSize: find("fileSize", row).text })
        }
        list.positionViewAtBeginning()
        return rows
    }
}
