import QtQuick
import QtTest
import Varnel

// Renders the home screen at 1000 x 820 in its main states, with the focus
// mark on each control, with a folder dragged over it, and at the smallest
// size with the tooltip of a cut status; checks in each picture the colours a
// user sees at the places that tell those states apart, and keeps the
// pictures in the build folder (tests/ui/screenshots) for a look by eye.
Item {
    width: 200
    height: 200

    VarnelApp {
        id: varnelApp
        width: 1000
        height: 820
    }

    ScreenTestCase {
        name: "Screenshots"
        app: varnelApp

        // Saves the window's picture (popups and tooltips included) for a
        // look by eye, and returns it for the checks of what it shows.
        function shoot(fileName) {
            const picture = grabImage(varnelApp.contentItem.parent)
            compare(picture.width, varnelApp.width)
            compare(picture.height, varnelApp.height)
            picture.save(TestSupport.screenshotFolder + "/" + fileName)
            // Every picture has the status bar, on white, with the holder's message.
            const bar = find("statusBar")
            expectSeen(picture, bar, bar.width - 2, bar.height / 2, AppTheme.white, fileName + ": the status bar")
            compare(find("statusValue").text, SortingProvider.statusMessage)
            return picture
        }

        // The colour a user sees at the point (x, y) of `item`, in a picture
        // of the whole window.
        function seenAt(picture, item, x, y) {
            const point = item.mapToItem(null, x, y)
            return picture.pixel(Math.floor(point.x), Math.floor(point.y))
        }

        // `top` as it shows over the opaque `bottom`.
        function over(top, bottom) {
            return Qt.rgba(top.r * top.a + bottom.r * (1 - top.a), top.g * top.a + bottom.g * (1 - top.a),
                           top.b * top.a + bottom.b * (1 - top.a), 1)
        }

        // Equal but for the rounding of a blend.
        function looksLike(seen, expected) {
            const off = Math.max(Math.abs(seen.r - expected.r), Math.abs(seen.g - expected.g),
                                 Math.abs(seen.b - expected.b))
            return off <= 3 / 255
        }

        function expectSeen(picture, item, x, y, expected, what) {
            const seen = seenAt(picture, item, x, y)
            verify(looksLike(seen, expected), what + " shows " + seen + ", not " + expected)
        }

        // Whether a line of `colour` at least one pixel wide crosses the row
        // of pixels from (x0, y) to (x1, y) of `item`: a border or ring edge
        // there, whatever its fractional position.
        function lineAcross(picture, item, x0, x1, y, colour) {
            for (let x = x0; x <= x1; ++x) {
                if (looksLike(seenAt(picture, item, x, y), colour))
                    return true
            }
            return false
        }

        // The mark of keyboard focus around `control`: the 2-pixel ring of
        // the primary colour on its left edge, or the drop-down box's border
        // drawn in it.
        function focusMarkShown(picture, control) {
            const accent = AppTheme.lightTheme.inputField.focusedBorderColor
            if (control.objectName === "frequencyDropDown") {
                const box = find("frequencyBox")
                return lineAcross(picture, box, 0, 3, box.height / 2, accent)
            }
            const ring = findChild(control, "focusRing")
            verify(ring, "no focus ring in " + control.objectName)
            return lineAcross(picture, ring, -1, 4, ring.height / 2, accent)
        }

        // The rows of `rows` wholly in view: inside the list and the page.
        function visibleRows(rows) {
            const inside = (item, frame) => {
                const top = item.mapToItem(frame, 0, 0).y
                return top >= 0 && top + item.height <= frame.height
            }
            return rows.filter(row => row.visible && inside(row, find("plannedMovesList"))
                               && inside(row, find("contentArea")))
        }

        function expectFocusMarksOn(picture, rows) {
            for (const row of visibleRows(rows)) {
                verify(focusMarkShown(picture, row) === row.showFocus,
                       row.fileName + (row.showFocus ? ": no focus mark on the row in hand" : ": a focus mark"))
            }
        }

        function scrollToEnd() {
            const content = find("contentArea")
            content.contentY = Math.max(0, content.contentHeight - content.height)
        }

        function init() {
            resizeWindow(1000, 820)
            find("contentArea").contentY = 0
        }

        // Sort and Unsort both shown, the frequency drop-down too, then each
        // control in turn with keyboard focus.
        function test_2_focusMarks() {
            activateWindow()
            browseToNewFolder(["holiday photo.jpg", "invoice.pdf", "song.mp3"])
            sortFor(true)
            SortingProvider.toggleDryRun(true)
            mouseClick(find("autoSortBox"))
            tryVerify(() => find("frequencyBlock").visible, waitLimit)
            wait(300)  // the box's tick animation, for the picture's sake only
            let previous = null
            for (const name of ["browseButton", "smartPresetsBox", "dryRunBox", "autoSortBox", "frequencyDropDown",
                                "sortButton", "unsortButton"]) {
                const control = find(name)
                control.forceActiveFocus(Qt.TabFocusReason)
                verify(control.visualFocus, name)
                wait(300)  // the check box's own focus ripple, for the picture's sake only
                const picture = shoot("focus_" + name + ".png")
                // One mark, around the control that has the focus.
                verify(focusMarkShown(picture, control), "no focus mark around " + name)
                if (previous)
                    verify(!focusMarkShown(picture, previous), "a focus mark stays around " + previous.objectName)
                previous = control
            }
            mouseClick(find("autoSortBox"))
            tryVerify(() => !find("frequencyBlock").visible, waitLimit)
        }

        // At the smallest window a dry run's message is cut; resting the
        // pointer on it shows it whole.
        function test_3_longStatusToolTip() {
            browseToNewFolder(["a.jpg", "b.txt", "c.pdf", "d.mp3", "e.zip"])
            SortingProvider.toggleDryRun(true)
            mouseClick(find("sortButton"))
            waitUntilIdle()
            resizeWindow(varnelApp.minimumWidth, varnelApp.minimumHeight)
            const status = find("statusValue")
            verify(status.truncated)
            // The smaller window drawn before the pointer comes.
            waitForFrame()
            const before = grabImage(varnelApp.contentItem.parent)
            mouseMove(status, 20, status.height / 2)
            const tip = find("overflowToolTip", status)
            tryVerify(() => tip.shown, waitLimit, "the pointer does not rest on the status")
            tryCompare(tip, "visible", true, waitLimit)
            tryCompare(tip, "opacity", 1, waitLimit)  // faded in
            const picture = shoot("status_tooltip_smallest_window.png")
            // The tip shows the whole message over its own fill.
            compare(tip.text, SortingProvider.statusMessage)
            verify(tip.contentItem.visible && tip.contentItem.text === SortingProvider.statusMessage)
            const fill = tip.background
            const tint = AppTheme.withOpacity(fill.color, fill.color.a * fill.opacity * tip.opacity)
            expectSeen(picture, fill, 2, fill.height / 2, over(tint, seenAt(before, fill, 2, fill.height / 2)),
                       "the tooltip's fill")
            mouseMove(varnelApp.contentItem, 1, 1)
            tryCompare(tip, "visible", false, waitLimit)
        }

        // A folder dragged over the window: the folder selector shows that it
        // will take it.
        function test_4_folderDraggedOver() {
            const folder = TestSupport.createFolder(["photo.jpg"])
            verify(TestSupport.dragEnter(varnelApp, Qt.point(500, 600), [TestSupport.fileUrl(folder)]))
            tryVerify(() => find("folderSelector").dropHighlighted, waitLimit)
            waitForFrame()
            const picture = shoot("folder_dragged_over.png")
            // The path box takes a tint of the primary colour and the card a
            // border of it.
            const box = find("pathBox")
            expectSeen(picture, box, box.width - 6, box.height / 2,
                       over(AppTheme.withOpacity(AppTheme.accent, 0.1), AppTheme.white), "the path box")
            const selector = find("folderSelector")
            verify(lineAcross(picture, selector, 0, 3, selector.height / 2, AppTheme.accent),
                   "the folder selector has no border of the primary colour")
            TestSupport.dragLeave(varnelApp)
            verify(!find("folderSelector").dropHighlighted)
        }

        function test_1_mainStates() {
            waitForView()
            let picture = shoot("home_empty.png")
            const box = find("pathBox")
            expectSeen(picture, box, box.width - 6, box.height / 2, AppTheme.grey50, "the empty path box")
            compare(find("pathText").text, "/path/to/your/folder")
            const browse = find("browseButton")
            expectSeen(picture, browse, 6, browse.height / 2, AppTheme.accent, "Browse")
            // Nothing to sort: Sort greys out over the page around it.
            const sort = find("sortButton")
            expectSeen(picture, sort, 6, sort.height / 2,
                       over(AppTheme.lightTheme.raisedButton.disabledBackground, seenAt(picture, sort, -2, sort.height / 2)),
                       "Sort, disabled")
            verify(find("emptyCard").visible)

            const fileNames = ["holiday photo.jpg", "invoice-2024-03.pdf", "song.mp3", "clip.mp4",
                               "backup.zip", "main.cpp", "setup.exe", "notes.xyz",
                               "a rather long file name that will not fit into the row at all, really.txt"]
            browseToNewFolder(fileNames)
            picture = shoot("home_planned_moves.png")
            expectSeen(picture, sort, 6, sort.height / 2, AppTheme.accent, "Sort, enabled")
            const rows = findAll(find("plannedMovesList"), "plannedMoveRow")
            verify(rows.length > 0, "no planned move is shown")
            compare(shownPlannedMoves().map(row => row.fileName).sort(), fileNames.slice().sort())
            // The first row in hand, as after Tab from Sort.
            activateWindow()
            find("plannedMovesList").forceActiveFocus(Qt.TabFocusReason)
            tryVerify(() => find("contentArea").contentY > 0, waitLimit, "the page does not follow the focus")
            const inHand = rows.filter(row => row.showFocus)
            compare(inHand.length, 1)
            picture = shoot("focus_previewRow.png")
            verify(visibleRows(rows).includes(inHand[0]), "the row in hand is out of view")
            expectFocusMarksOn(picture, rows)
            find("contentArea").contentY = 0
            scrollToEnd()
            picture = shoot("home_planned_moves_scrolled.png")
            // Each row's tile is tinted with its category's colour; the list
            // keeps the focus, and only the row in hand has the mark.
            verify(visibleRows(rows).length > 1, "the rows are out of view")
            expectFocusMarksOn(picture, rows)
            for (const row of visibleRows(rows)) {
                const tile = find("categoryTile", row)
                expectSeen(picture, tile, tile.width / 2, 3,
                           over(AppTheme.withOpacity(row.categoryColor, 0.1), AppTheme.grey50),
                           "the tile of " + row.fileName)
            }
            find("contentArea").contentY = 0

            // A dry run waits half a second: long enough to see Sort busy.
            SortingProvider.toggleDryRun(true)
            mouseClick(sort)
            waitForView()
            verify(SortingProvider.isSorting)
            picture = shoot("home_sorting.png")
            // Busy, Sort keeps its colour for its spinner.
            compare(sort.text, "Sorting...")
            expectSeen(picture, sort, 6, sort.height / 2, AppTheme.accent, "Sort, busy")
            waitUntilIdle()

            sortFor(true)
            picture = shoot("home_summary.png")
            const unsort = find("unsortButton")
            expectSeen(picture, unsort, 6, unsort.height / 2, Qt.rgba(1, 0x98 / 255, 0, 1), "Unsort, in orange")
            scrollToEnd()
            picture = shoot("home_summary_scrolled.png")
            const headline = find("summaryHeadline")
            compare(headline.text, "Successfully sorted 9 files!")
            const band = headline.parent.parent
            expectSeen(picture, band, 4, band.height / 2,
                       over(AppTheme.withOpacity(AppTheme.success, 0.1), AppTheme.white), "the summary's headline band")
            const shownCategories = findAll(find("summaryCard"), "summaryCategory").map(text => text.text)
            compare(shownCategories, SortingProvider.categoryCounts.map(row => row.name))
            verify(shownCategories.length > 0)
        }
    }
}
