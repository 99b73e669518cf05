import QtQuick
import QtTest
import Varnel

// Folders dragged onto the window from the file manager: the drag and drop
// events reach the real window as the platform sends them.
Item {
    id: root
    width: 200
    height: 200

    VarnelApp {
        id: varnelApp
        width: 1000
        height: 820
    }

    ScreenTestCase {
        name: "FolderDrop"
        app: varnelApp

        // Somewhere over the middle of the window, away from the folder selector.
        function spot() {
            return Qt.point(varnelApp.width / 2, varnelApp.height * 0.7)
        }

        function highlighted() {
            return find("folderSelector").dropHighlighted
        }

        // Drags `urls` in, moves over the window once the look at the disk
        // has answered, and drops: whether the window took them, step by step.
        function dragAndDrop(urls) {
            const entered = TestSupport.dragEnter(varnelApp, spot(), urls)
            const check = find("folderDropCheck", find("folderDropArea"))
            tryVerify(() => !check.mayBeFolder || check.folder !== "", waitLimit,
                      "the look at the disk did not answer")
            const moved = TestSupport.dragMove(varnelApp, Qt.point(spot().x + 5, spot().y + 5))
            const dropped = TestSupport.drop(varnelApp, Qt.point(spot().x + 5, spot().y + 5))
            return { entered: entered, moved: moved, dropped: dropped }
        }

        function test_aDroppedFolderIsChosen() {
            const first = TestSupport.createFolder(["a.jpg"])
            browseTo(first)
            mouseClick(find("sortButton"))  // a dry run; the status changes
            waitUntilIdle()
            const folder = TestSupport.createFolder(["b.txt", "c.mp3"])

            verify(TestSupport.dragEnter(varnelApp, spot(), [TestSupport.fileUrl(folder)]))
            tryVerify(highlighted, waitLimit, "the folder selector does not show that it takes the folder")
            verify(TestSupport.dragMove(varnelApp, Qt.point(spot().x, spot().y + 20)))
            compare(SortingProvider.selectedFolder, first, "nothing is chosen before the drop")
            verify(TestSupport.drop(varnelApp, Qt.point(spot().x, spot().y + 20)))
            compare(SortingProvider.selectedFolder, folder)
            verify(!highlighted())
            waitUntilIdle()
            compare(find("pathText").text, folder)
            compare(SortingProvider.statusMessage, "2 files found")
            compare(find("plannedMovesList").count, 2)
            compare(TestSupport.filesIn(folder), ["b.txt", "c.mp3"])
        }

        // Anything but one local folder changes nothing and is refused while
        // it is dragged, so the pointer shows that it cannot be dropped.
        function test_otherThingsAreRefused_data() {
            return [
                { tag: "a file", urls: () => [TestSupport.fileUrl(fileIn(["song.mp3"]) + "/song.mp3")] },
                { tag: "two folders", urls: () => [TestSupport.fileUrl(TestSupport.createFolder([])),
                                                   TestSupport.fileUrl(TestSupport.createFolder([]))] },
                { tag: "a folder and a file", urls: () => {
                    const folder = TestSupport.createFolder(["x.txt"])
                    return [TestSupport.fileUrl(folder), TestSupport.fileUrl(folder + "/x.txt")]
                } },
                { tag: "a web address", urls: () => ["https://example.com/folder"] },
                { tag: "a folder that is gone", urls: () => [TestSupport.fileUrl(TestSupport.createFolder([])
                                                                                  + "/no such folder")] },
                { tag: "nothing", urls: () => [] },
            ]
        }

        function fileIn(names) {
            return TestSupport.createFolder(names)
        }

        function test_otherThingsAreRefused(data) {
            const chosen = TestSupport.createFolder(["keep.jpg"])
            browseTo(chosen)
            const status = SortingProvider.statusMessage

            const answer = dragAndDrop(data.urls())
            verify(!answer.moved, "the window takes it while it is dragged")
            verify(!answer.dropped, "the window took the drop")
            verify(!highlighted())
            compare(SortingProvider.selectedFolder, chosen)
            compare(SortingProvider.statusMessage, status)
            compare(TestSupport.filesIn(chosen), ["keep.jpg"])
        }

        // The highlight goes when the folder is dragged away again.
        function test_highlightEndsWhenTheDragLeaves() {
            const before = SortingProvider.selectedFolder
            const folder = TestSupport.createFolder(["d.png"])
            verify(TestSupport.dragEnter(varnelApp, spot(), [TestSupport.fileUrl(folder)]))
            tryVerify(highlighted, waitLimit)
            const selector = find("folderSelector")
            compare(selector.border.width, 2)
            verify(Qt.colorEqual(selector.border.color, "#5B8DEF"))
            TestSupport.dragLeave(varnelApp)
            verify(!highlighted())
            compare(selector.border.width, 1)
            compare(SortingProvider.selectedFolder, before)
        }
    }
}
