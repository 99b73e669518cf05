import QtQuick
import QtTest
import Varnel

// Renders the home screen at 1000 x 820 in its main states and keeps the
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

        // Saves the window's picture and checks that it shows something:
        // a blank or single-colour window has only a handful of colours.
        function shoot(fileName) {
            const picture = grabImage(varnelApp.contentItem)
            compare(picture.width, 1000)
            compare(picture.height, 820)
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

        function test_mainStates() {
            waitForView()
            shoot("home_empty.png")

            browseToNewFolder(["holiday photo.jpg", "invoice-2024-03.pdf", "song.mp3", "clip.mp4",
                               "backup.zip", "main.cpp", "setup.exe", "notes.xyz",
                               "a rather long file name that will not fit into the row at all, really.txt"])
            shoot("home_planned_moves.png")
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
