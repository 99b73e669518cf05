import QtQuick
import QtTest
import Varnel

// Renders the home screen at 1000 x 820 in its main states, with the focus
// mark on each control, with a folder dragged over it, and at the smallest
// size with the tooltip of a cut status, and keeps the pictures in the build folder (tests/ui/screenshots)
// for a look by eye.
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

        // Saves the window's picture (popups and tooltips included) and checks that it shows something:
        // a blank or single-colour window has only a handful of colours.
        function shoot(fileName) {
            const picture = grabImage(varnelApp.contentItem.parent)
            compare(picture.width, varnelApp.width)
            compare(picture.height, varnelApp.height)
            const colours = new Set()
            for (let y = 0; y < picture.height; y += 4) {
                for (let x = 0; x < picture.width; x += 4)
                    colours.add(String(picture.pixel(x, y)))
            }
            verify(colours.size > 50, fileName + " looks blank: " + colours.size + " colours")
            picture.save(TestSupport.screenshotFolder + "/" + fileName)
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
            for (const name of ["browseButton", "smartPresetsBox", "dryRunBox", "autoSortBox", "frequencyDropDown",
                                "sortButton", "unsortButton"]) {
                find(name).forceActiveFocus(Qt.TabFocusReason)
                verify(find(name).visualFocus, name)
                wait(300)  // the check box's own focus ripple, for the picture's sake only
                shoot("focus_" + name + ".png")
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
            mouseMove(status, 20, status.height / 2)
            const tip = find("overflowToolTip", status)
            tryVerify(() => tip.shown, waitLimit, "the pointer does not rest on the status")
            tryCompare(tip, "visible", true, waitLimit)
            tryCompare(tip, "opacity", 1, waitLimit)  // faded in
            shoot("status_tooltip_smallest_window.png")
            mouseMove(varnelApp.contentItem, 1, 1)
            tryCompare(tip, "visible", false, waitLimit)
        }

        // A folder dragged over the window: the folder selector shows that it
        // will take it.
        function test_4_folderDraggedOver() {
            const folder = TestSupport.createFolder(["photo.jpg"])
            verify(TestSupport.dragEnter(varnelApp, Qt.point(500, 600), [TestSupport.fileUrl(folder)]))
            tryVerify(() => find("folderSelector").dropHighlighted, waitLimit)
            shoot("folder_dragged_over.png")
            TestSupport.dragLeave(varnelApp)
            verify(!find("folderSelector").dropHighlighted)
        }

        function test_1_mainStates() {
            waitForView()
            shoot("home_empty.png")

            browseToNewFolder(["holiday photo.jpg", "invoice-2024-03.pdf", "song.mp3", "clip.mp4",
                               "backup.zip", "main.cpp", "setup.exe", "notes.xyz",
                               "a rather long file name that will not fit into the row at all, really.txt"])
            shoot("home_planned_moves.png")
            // The first row in hand, as after Tab from Sort.
            activateWindow()
            find("plannedMovesList").forceActiveFocus(Qt.TabFocusReason)
            tryVerify(() => find("contentArea").contentY > 0, waitLimit, "the page does not follow the focus")
            shoot("focus_previewRow.png")
            find("contentArea").contentY = 0
            scrollToEnd()
            shoot("home_planned_moves_scrolled.png")
            find("contentArea").contentY = 0

            // A dry run waits half a second: long enough to see Sort busy.
            SortingProvider.toggleDryRun(true)
            mouseClick(find("sortButton"))
            waitForView()
            verify(SortingProvider.isSorting)
            shoot("home_sorting.png")
            waitUntilIdle()

            sortFor(true)
            shoot("home_summary.png")
            scrollToEnd()
            shoot("home_summary_scrolled.png")
        }
    }
}
