import QtQuick
import QtTest
import Varnel

// The home screen with its real SortingProvider on real temporary folders;
// only the folder dialog is scripted.
Item {
    id: root
    width: 1000
    height: 820

    VarnelApp {
        id: varnelApp
        width: 1000
        height: 820
    }

    Component {
        id: spareScreen
        HomeScreen {
            width: 1000
            height: 820
        }
    }

    ScreenTestCase {
        id: testCase
        name: "HomeScreen"
        app: varnelApp

        function init() {
            resizeWindow(1000, 820)
            find("contentArea").contentY = 0
            SortingProvider.toggleDryRun(true)
        }

        function namesFor(count, extension) {
            let names = []
            for (let i = 1; i <= count; ++i)
                names.push("file_" + String(i).padStart(2, "0") + extension)
            return names
        }

        function summaryRows() {
            return findAll(find("summaryCard"), "summaryRow").map(row => ({
                name: find("summaryCategory", row).text,
                count: find("pillText", row).text
            }))
        }

        function test_browseShowsTheFolder() {
            const folder = browseToNewFolder(["report.pdf"])
            const path = find("pathText")
            compare(path.text, folder)
            verify(Qt.colorEqual(path.color, "#2C3E50"))
            compare(find("statusItem").value, "1 files found")
            verify(Qt.colorEqual(find("statusItem").color, "#616161"))
            verify(find("sortButton").enabled)
        }

        function test_browseThenCancelChangesNothing_data() {
            return [
                { tag: "cancelled", cancels: true, failure: "" },
                { tag: "dialog fails", cancels: false, failure: "the dialog could not be shown" },
            ]
        }

        function test_browseThenCancelChangesNothing(data) {
            const folder = browseToNewFolder(["a.jpg", "b.txt", "c.jpg"])
            sortFor(true)
            verify(SortingProvider.canUnsort)
            const before = {
                folder: SortingProvider.selectedFolder,
                status: SortingProvider.statusMessage,
                counts: JSON.stringify(SortingProvider.categoryCounts),
                completed: SortingProvider.sortCompleted,
                canUnsort: SortingProvider.canUnsort,
                planned: SortingProvider.previewCount,
                preview: find("previewSection").mode,
                files: TestSupport.filesIn(folder)
            }
            const asked = FolderPicker.timesAsked

            FolderPicker.cancels = data.cancels
            FolderPicker.failure = data.failure
            if (data.failure)
                ignoreWarning(new RegExp(data.failure))
            mouseClick(find("browseButton"))
            compare(FolderPicker.timesAsked, asked + 1)
            // A fixed wait: it gives any notification that must not come the
            // time to come; there is no condition to wait on.
            wait(200)
            waitForView()

            compare(SortingProvider.selectedFolder, before.folder)
            compare(SortingProvider.statusMessage, before.status)
            compare(JSON.stringify(SortingProvider.categoryCounts), before.counts)
            compare(SortingProvider.sortCompleted, before.completed)
            compare(SortingProvider.canUnsort, before.canUnsort)
            compare(SortingProvider.previewCount, before.planned)
            compare(find("previewSection").mode, before.preview)
            compare(TestSupport.filesIn(folder), before.files)
            verify(find("unsortButton").visible)

            // Browse still works afterwards.
            const next = TestSupport.createFolder(["d.mp3"])
            browseTo(next)
            compare(find("pathText").text, next)
            verify(!find("unsortButton").visible, "a new folder forgets the last sort")
        }

        function test_plannedMoves_data() {
            return [
                { tag: "21 files", files: 21, rows: 20, more: "... and 1 more files" },
                { tag: "20 files", files: 20, rows: 20, more: "" },
                { tag: "one file", files: 1, rows: 1, more: "" },
            ]
        }

        function test_plannedMoves(data) {
            const names = namesFor(data.files, ".txt")
            browseToNewFolder(names)
            compare(find("previewSection").mode, "plannedMoves")
            compare(find("plannedCount").count, data.files)
            compare(find("pillText", find("plannedCount")).text, data.files + " files")

            const list = find("plannedMovesList")
            compare(list.count, data.rows)
            verify(list.height <= 400)
            const rows = shownPlannedMoves()
            compare(rows.length, data.rows)
            for (const row of rows) {
                verify(names.includes(row.fileName), row.fileName)
                compare(row.categoryName, "Documents")
                compare(row.fileSize, row.fileName.length + " B")  // each file holds its own name
            }
            compare(new Set(rows.map(row => row.fileName)).size, data.rows)

            const more = find("moreFiles")
            compare(more.visible, data.more !== "")
            if (data.more)
                compare(more.text, data.more)
        }

        function test_emptyFolder() {
            browseToNewFolder(["README", ".gitignore"])
            compare(find("previewSection").mode, "empty")
            compare(find("statusItem").value, "0 files found")
            verify(find("sortButton").enabled, "Sort is offered whenever a folder is chosen")
        }

        function test_realSortShowsTheSummary() {
            const folder = browseToNewFolder(["a.mp3", "b.jpg", "c.txt", "d.jpg", "e.mp3", "f.zip"])
            // Categories in the order the sort will first move a file into each.
            let expected = []
            for (const row of shownPlannedMoves()) {
                const entry = expected.find(e => e.name === row.categoryName)
                if (entry)
                    entry.count += 1
                else
                    expected.push({ name: row.categoryName, count: 1 })
            }
            compare(expected.length, 4)

            sortFor(true)
            compare(find("previewSection").mode, "summary")
            compare(find("summaryHeadline").text, "Successfully sorted 6 files!")
            verify(Qt.colorEqual(find("statusItem").color, "#27AE60"))
            compare(summaryRows(), expected.map(e => ({ name: e.name, count: e.count + " files" })))
            compare(TestSupport.filesIn(folder), ["Archives/f.zip", "Documents/c.txt", "Images/b.jpg",
                                                   "Images/d.jpg", "Music/a.mp3", "Music/e.mp3"])

            // Sort and Unsort side by side, each half the row.
            const row = find("actionButtons")
            const sort = find("sortButton")
            const unsort = find("unsortButton")
            verify(unsort.visible)
            verify(unsort.enabled)
            compare(unsort.text, "Unsort")
            verify(Qt.colorEqual(unsort.background.color, "#FF9800"))
            compare(sort.width, unsort.width)
            compare(sort.width + unsort.width + 12, row.width)
            compare(sort.y, unsort.y)
            verify(unsort.x > sort.x + sort.width)

            // Choosing the same folder again forgets the sort: no summary, no Unsort.
            browseTo(folder)
            compare(find("previewSection").mode, "empty")
            verify(!find("unsortButton").visible)
            compare(find("sortButton").width, row.width)
            compare(TestSupport.filesIn(folder).length, 6)
        }

        function test_unsortMovesTheFilesBack() {
            const names = ["a.mp3", "b.jpg", "c.txt"]
            const folder = browseToNewFolder(names)
            sortFor(true)
            verify(find("unsortButton").visible)

            mouseClick(find("unsortButton"))
            waitUntilIdle()
            compare(TestSupport.filesIn(folder), names)
            verify(!find("unsortButton").visible)
            compare(find("sortButton").width, find("actionButtons").width)
            // The folder is scanned again and its moves planned anew.
            compare(find("previewSection").mode, "plannedMoves")
            compare(find("plannedMovesList").count, 3)
            compare(find("statusItem").value, "3 files found")
        }

        // A file that could not go back is named, with why, where the
        // pointer and a screen reader find the status line.
        function test_filesNotMovedAreNamed() {
            const folder = browseToNewFolder(["a.mp3", "b.jpg"])
            sortFor(true)
            TestSupport.addFiles(folder, ["b.jpg"])  // the name is taken again
            mouseClick(find("unsortButton"))
            waitUntilIdle()
            const details = "Not moved:\nb.jpg: a file of that name is in the way"
            compare(SortingProvider.failureDetails, details)
            const status = find("statusItem")
            compare(status.details, details)
            // Read with the status item, which holds the message.
            const reader = findChild(status, "itemReader")
            compare(reader.Accessible.description, details)

            const value = findChild(status, "statusValue")
            mouseMove(value, 4, 4)
            const tip = findChild(value, "detailsToolTip")
            tryVerify(() => tip.visible, waitLimit)
            compare(tip.text, details)
            mouseMove(app.contentItem, 1, 1)

            // Choosing a folder forgets them.
            browseTo(folder)
            compare(SortingProvider.failureDetails, "")
            compare(reader.Accessible.description, "")
        }

        // What a reader is told from now on, until `stop` is called.
        function recordTold() {
            const announcer = find("statusBar").announcer
            const told = []
            const record = text => told.push(text)
            announcer.announced.connect(record)
            told.stop = () => announcer.announced.disconnect(record)
            return told
        }

        // A real run that leaves a file, from the engine to the screen: the
        // words the status line shows, their colour, what a reader is told,
        // and the file left, with why, in a list a reader walks.
        function test_aPartlyFailedSortOnScreen() {
            const folder = browseToNewFolder(["a.mp3", "b.jpg", "c.txt"])
            const told = recordTold()
            try {
                TestSupport.removeFiles(folder, ["b.jpg"])  // gone before the sort reaches it
                sortFor(true)
                const result = "Sorted 2 files, 1 failed"
                const status = find("statusItem")
                compare(status.value, result)
                verify(Qt.colorEqual(status.color, "#E74C3C"), "a partly failed sort shows in red")
                compare(find("itemReader", status).Accessible.name, "Status: " + result)
                tryVerify(() => told.includes(result), waitLimit)
                wait(1500)
                compare(told.filter(text => text === result), [result])

                // A stop of the Tab chain, named with the count and the
                // reason they share, a file with its reason per item.
                const list = find("filesLeftList")
                verify(list.visible)
                compare(list.Accessible.name, "1 files not moved: no longer there")
                const items = findAll(list, "fileLeft")
                compare(items.map(item => item.Accessible.name), ["b.jpg: no longer there"])
                compare(Accessibility.describe(list).roleName, "List")
                compare(Accessibility.describe(items[0]).roleName, "ListItem")
                // Nothing is left to sort: the Sort button says so.
                compare(find("sortButton").Accessible.description, "Nothing to sort")
            } finally {
                told.stop()
            }
            // Gone with the files it named.
            browseTo(folder)
            verify(!find("filesLeftList").visible)
        }

        // A sort of a folder whose files are all gone (the folder deleted
        // meanwhile), from the engine to the screen: the reason they share is
        // told once beside the result.
        function test_aSortOfVanishedFilesOnScreen() {
            const names = ["a.mp3", "b.jpg", "c.txt"]
            const folder = browseToNewFolder(names)
            const told = recordTold()
            try {
                TestSupport.removeFiles(folder, names)
                sortFor(true)
                const result = "Sorted 0 files, 3 failed"
                const status = find("statusItem")
                compare(status.value, result)
                verify(Qt.colorEqual(status.color, "#E74C3C"), "a failed sort shows in red")
                compare(find("previewSection").mode, "empty")
                tryVerify(() => told.includes(result), waitLimit)
                wait(1500)
                compare(told.filter(text => text === result), [result])
                const list = find("filesLeftList")
                compare(list.Accessible.name, "3 files not moved: no longer there")
                compare(findAll(list, "fileLeft").map(item => item.Accessible.name).sort(),
                        names.map(name => name + ": no longer there"))
                compare(find("sortButton").Accessible.description, "Nothing to sort")
            } finally {
                told.stop()
            }
        }

        // A real error of a scan, from the engine to the screen: the words
        // of the status line, their colour and what a reader is told.
        function test_aScanErrorOnScreen() {
            const folder = TestSupport.createFolder(["a.mp3"])
            TestSupport.addUnreadableFile(folder, "b.jpg")
            const told = recordTold()
            try {
                browseTo(folder)
                const status = find("statusItem")
                // (The path is the system's own form of it.)
                verify(/^Error scanning folder: Cannot read the size of '.*b\.jpg': Input\/output error$/
                       .test(status.value), status.value)
                verify(Qt.colorEqual(status.color, "#E74C3C"), "an error shows in red")
                compare(find("itemReader", status).Accessible.name, "Status: " + status.value)
                tryVerify(() => told.includes(status.value), waitLimit)
                wait(1500)
                compare(told.filter(text => text === status.value), [status.value])
            } finally {
                told.stop()
            }
        }

        function test_dryRunAfterARealSort() {
            const folder = browseToNewFolder(["a.jpg", "b.txt"])
            sortFor(true)
            verify(find("unsortButton").visible)
            // New files arrive and an automatic pass rescans: the last sort can
            // still be undone while new moves are planned.
            TestSupport.addFiles(folder, ["c.pdf", "d.png"])
            TestSupport.scanAgain(SortingProvider)
            waitUntilIdle()
            verify(SortingProvider.canUnsort)
            compare(SortingProvider.previewCount, 2)

            SortingProvider.toggleDryRun(true)
            mouseClick(find("sortButton"))
            // The dry run waits half a second before it reports.
            waitForView()
            verify(SortingProvider.isSorting)
            const sort = find("sortButton")
            compare(sort.text, "Sorting...")
            verify(!sort.enabled)
            verify(find("busyIndicator", sort).visible)
            verify(!find("buttonIcon", sort).visible)
            // Busy, it keeps its blue so that the white spinner shows.
            verify(Qt.colorEqual(sort.background.color, "#5B8DEF"))
            verify(Qt.colorEqual(find("busyIndicator", sort).color, "#FFFFFF"))
            verify(!find("unsortButton").visible, "Unsort is hidden while a sort runs")
            compare(sort.width, find("actionButtons").width)
            verify(Qt.colorEqual(find("statusItem").color, "#F39C12"))

            waitUntilIdle()
            compare(find("statusItem").value, "Dry run completed - Preview 2 files to be sorted")
            verify(Qt.colorEqual(find("statusItem").color, "#27AE60"))
            compare(sort.text, "Sort")
            verify(sort.enabled)
            verify(find("unsortButton").visible)
            compare(TestSupport.filesIn(folder), ["Documents/b.txt", "Images/a.jpg", "c.pdf", "d.png"])
        }

        function test_browseWhileASortRuns() {
            browseToNewFolder(["a.jpg"])
            SortingProvider.toggleDryRun(true)
            mouseClick(find("sortButton"))
            waitForView()
            verify(SortingProvider.isSorting)
            verify(find("browseButton").enabled)

            const next = TestSupport.createFolder(["b.txt", "c.txt"])
            FolderPicker.answer = next
            mouseClick(find("browseButton"))
            compare(SortingProvider.selectedFolder, next)
            waitUntilIdle()
            compare(find("pathText").text, next)
            compare(find("statusItem").value, "2 files found")
        }

        function test_screenRemovedWhileTheDialogIsOpen() {
            // A second screen on the same holder; its Browse works like the first.
            const screen = createTemporaryObject(spareScreen, root)
            const folder = TestSupport.createFolder(["a.jpg"])
            FolderPicker.answer = folder
            mouseClick(find("browseButton", screen))
            compare(SortingProvider.selectedFolder, folder)
            waitUntilIdle()

            // Taken off the window while the dialog is open: the answer is dropped.
            const asked = FolderPicker.timesAsked
            FolderPicker.answer = TestSupport.createFolder(["b.jpg"])
            const takeOffScreen = () => { screen.parent = null }
            FolderPicker.asked.connect(takeOffScreen)
            try {
                mouseClick(find("browseButton", screen))
            } finally {
                FolderPicker.asked.disconnect(takeOffScreen)
            }
            compare(FolderPicker.timesAsked, asked + 1)
            compare(SortingProvider.selectedFolder, folder)
        }

        function test_column_data() {
            return [
                { tag: "wide window", windowWidth: 1000, columnWidth: 700 },
                { tag: "just wide enough", windowWidth: 748, columnWidth: 700 },
                { tag: "narrow window", windowWidth: 600, columnWidth: 552 },
            ]
        }

        function test_column(data) {
            resizeWindow(data.windowWidth, 820)
            const sections = find("sections")
            compare(sections.width, data.columnWidth)
            compare(sections.x, (data.windowWidth - data.columnWidth) / 2)
            for (const name of ["folderSelector", "optionsSection", "actionButtons", "previewSection"])
                compare(find(name).width, data.columnWidth)
            // Folder selector, 24, options, 24, buttons, 32, preview.
            const gap = (upper, lower) => find(lower).y - (find(upper).y + find(upper).height)
            compare(gap("folderSelector", "optionsSection"), 24)
            compare(gap("optionsSection", "actionButtons"), 24)
            compare(gap("actionButtons", "previewSection"), 32)
        }

        function test_shortWindowScrollsTheSectionsOnly() {
            browseToNewFolder(namesFor(21, ".jpg"))
            resizeWindow(1000, varnelApp.minimumHeight)
            const content = find("contentArea")
            tryVerify(() => content.contentHeight > content.height, waitLimit)
            const header = find("appHeader")
            const bar = find("statusBar")
            content.contentY = content.contentHeight - content.height
            compare(header.y, 0)
            compare(bar.y + bar.height, varnelApp.height)
            compare(content.y, header.height)
            compare(content.y + content.height, bar.y)
            // The last section is reachable at the bottom.
            const preview = find("previewSection")
            const bottom = preview.mapToItem(content, 0, preview.height).y
            verify(bottom <= content.height, "the preview's end cannot be scrolled into view")
        }

        // More rows than the list box holds: its scroll bar runs beside the
        // rows, not over their right edge.
        function test_scrollBarBesideTheRows() {
            browseToNewFolder(namesFor(21, ".jpg"))
            const list = find("plannedMovesList")
            tryVerify(() => list.contentHeight > list.height, waitLimit, "the list does not scroll")
            const bar = find("plannedMovesScrollBar")
            verify(bar.visible)
            bar.active = true
            const row = list.itemAtIndex(0)
            const rowRight = row.mapToItem(list, row.width, 0).x
            const barLeft = bar.mapToItem(list, 0, 0).x
            verify(rowRight <= barLeft, "the scroll bar (from " + barLeft + ") lies over the rows (to " + rowRight + ")")
            compare(row.mapToItem(list, 0, 0).x, 16)
            compare(list.width - rowRight, 16)
        }

        // At the smallest height the 400-high list fills most of the view: the
        // wheel scrolls the list to its end, then the page on.
        function test_wheelMovesThePageOnAtTheListsEnd() {
            browseToNewFolder(namesFor(21, ".jpg"))
            resizeWindow(1000, varnelApp.minimumHeight)
            const content = find("contentArea")
            const list = find("plannedMovesList")
            // The list's top at the top of the view: the list fills the view.
            const listTop = list.mapToItem(content.contentItem, 0, 0).y
            content.contentY = listTop
            verify(list.height > content.height, "the list does not fill the view")
            verify(content.contentY + content.height < content.contentHeight, "the page cannot move on")
            // The pointer rests in the middle of the view, over the list.
            const wheel = delta => mouseWheel(content, content.width / 2, content.height / 2, 0, delta)
            // A notch at each look (every 50 ms) while `done` does not hold
            // yet; none once it does.
            const wheelUntil = (delta, done, message) => tryVerify(() => {
                if (!done())
                    wheel(delta)
                return done()
            }, waitLimit, message)

            // Down: the list moves to its end, the page stays.
            wheelUntil(-120, () => list.atYEnd, "the wheel does not move the list")
            compare(content.contentY, listTop, "the page moved while the list could still move")
            // Then the page.
            wheel(-120)
            tryVerify(() => content.contentY > listTop, waitLimit, "the wheel does not move the page on")
            const pageMoved = content.contentY

            // Up: the list moves back to its start first, then the page.
            wheelUntil(120, () => list.atYBeginning, "the wheel does not move the list back")
            compare(content.contentY, pageMoved, "the page moved while the list could still move")
            wheel(120)
            tryVerify(() => content.contentY < pageMoved, waitLimit, "the page does not move back at the list's start")
        }

        function test_smallestWindowHasNoOverlap() {
            browseToNewFolder(["a.jpg"])
            sortFor(true)
            resizeWindow(varnelApp.minimumWidth, varnelApp.minimumHeight)
            compare(find("sections").width, varnelApp.minimumWidth - 48)
            // Every label fits its button.
            for (const name of ["sortButton", "unsortButton", "browseButton"]) {
                const label = find("buttonLabel", find(name))
                compare(label.width, label.implicitWidth, name)
            }
            const path = find("pathBox")
            const browse = find("browseButton")
            verify(path.mapToItem(null, path.width, 0).x <= browse.mapToItem(null, 0, 0).x)
            verify(find("appTitle").width <= varnelApp.width)
        }
    }
}
