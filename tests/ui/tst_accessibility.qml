import QtQuick
import QtTest
import Varnel

// The window as a screen reader gets it: Qt's accessibility interface of the
// real controls of the real window (names, descriptions, roles, and the
// events sent when they change), and the full texts of cut lines in tooltips.
Item {
    id: root
    width: 200
    height: 200

    VarnelApp {
        id: varnelApp
        width: 1000
        height: 820
    }

    OptionsTestCase {
        name: "Accessibility"
        app: varnelApp

        function init() {
            resizeWindow(1000, 820)
            find("contentArea").contentY = 0
            SortingProvider.toggleDryRun(true)
        }

        function cleanup() {
            Accessibility.stopRecording()
        }

        function reader(name, parent) {
            const item = find(name, parent)
            const seen = Accessibility.describe(item)
            verify(seen.role !== undefined, name + " has no accessible interface")
            return seen
        }

        // The elements of the window's accessibility tree with `role` whose
        // name is `name`.
        function inTree(role, name) {
            return Accessibility.findInWindow(varnelApp, role).filter(element => element.name === name)
        }

        function test_controlsAreNamedByTheirTexts() {
            waitForSettingsLoaded()
            let seen = reader("browseButton")
            compare(seen.roleName, "Button")
            compare(seen.name, "Browse")
            compare(seen.description, "Select Folder")
            verify(seen.focusable)

            seen = reader("smartPresetsBox")
            compare(seen.roleName, "CheckBox")
            compare(seen.name, "Use Smart Presets")
            compare(seen.description, "Automatically sort files into predefined categories")
            verify(seen.checkable)
            verify(seen.checked)

            seen = reader("dryRunBox")
            compare(seen.roleName, "CheckBox")
            compare(seen.name, "Dry Run (Preview Only)")
            compare(seen.description, "Preview changes without moving any files")

            seen = reader("autoSortBox")
            compare(seen.roleName, "CheckBox")
            compare(seen.name, "Enable Auto-Sort")
            compare(seen.description, "Select a folder first to enable auto-sort")
            verify(!seen.checked)

            seen = reader("sortButton")
            compare(seen.roleName, "Button")
            compare(seen.name, "Sort")

            // A reader finds them by walking the tree from the window, with
            // the texts around them.
            compare(inTree(Accessible.Button, "Browse").length, 1)
            for (const text of ["Varnel", "Automate your folder sorting", "Select Folder", "No files to preview",
                                "Select a folder to see sorting preview"])
                compare(inTree(Accessible.StaticText, text).length, 1, text)
            compare(inTree(Accessible.Button, "Sort").length, 1)
            compare(inTree(Accessible.CheckBox, "Dry Run (Preview Only)").length, 1)

            const folder = browseToNewFolder(["photo.jpg", "notes.txt"])
            seen = reader("browseButton")
            compare(seen.description, "Select Folder: " + folder)
            seen = reader("pathText")
            compare(seen.name, "Select Folder: " + folder)
            compare(seen.description, folder)
            seen = reader("autoSortBox")
            compare(seen.description, "Automatically sort files based on schedule")
            seen = reader("sortButton")
            compare(seen.description, "Dry Run (Preview Only): 2 files")

            mouseClick(find("autoSortBox"))
            tryVerify(() => find("frequencyBlock").visible, waitLimit)
            seen = reader("frequencyDropDown")
            compare(seen.roleName, "ComboBox")
            compare(seen.name, "Frequency: Every Hour")
            compare(seen.description, "Last run: Never")
            compare(inTree(Accessible.ComboBox, "Frequency: Every Hour").length, 1)
            mouseClick(find("autoSortBox"))
            tryVerify(() => !find("frequencyBlock").visible, waitLimit)

            sortFor(true)
            seen = reader("unsortButton")
            compare(seen.roleName, "Button")
            compare(seen.name, "Unsort")
            compare(seen.description, "Moves the files of the last sort back")
            compare(inTree(Accessible.Button, "Unsort").length, 1)
        }

        // The status line is a status bar; every new message reaches the
        // reader as a change of its name.
        function test_statusBarAnnouncesItsMessage() {
            const bar = find("statusBar")
            let seen = Accessibility.describe(bar)
            compare(seen.roleName, "StatusBar")
            compare(seen.name, "Status: " + SortingProvider.statusMessage)
            compare(inTree(Accessible.StatusBar, seen.name).length, 1)
            const parts = Accessibility.children(bar).map(part => part.name)
            compare(parts, ["Status: " + SortingProvider.statusMessage, "Profile: Default",
                            "Platform: " + SortingProvider.platformName])

            browseToNewFolder(["a.mp3", "b.zip", "c.txt"])
            seen = Accessibility.describe(bar)
            compare(seen.name, "Status: 3 files found")
            compare(seen.description, "3 files found")

            // A dry run says "Sorting files..." for half a second, then its
            // result: the reader is told of both.
            Accessibility.startRecording()
            SortingProvider.toggleDryRun(true)
            mouseClick(find("sortButton"))
            waitUntilIdle()
            const names = Accessibility.eventsOf(bar).filter(event => event.type === "NameChanged")
                .map(event => event.name)
            compare(names, ["Status: Sorting files...", "Status: Dry run completed - Preview 3 files to be sorted"])
            const descriptions = Accessibility.eventsOf(bar).filter(event => event.type === "DescriptionChanged")
                .map(event => event.description)
            compare(descriptions, ["Sorting files...", "Dry run completed - Preview 3 files to be sorted"])
        }

        // A preview row is one item that says the whole move; the list says
        // what it is.
        function test_previewRowsReadAsOneItem() {
            const longName = "a rather long file name that goes on and on well past the row's edge, really.txt"
            browseToNewFolder(["song.mp3", longName])
            const list = find("plannedMovesList")
            let seen = Accessibility.describe(list)
            compare(seen.roleName, "List")
            compare(seen.name, "Sorting Preview")
            compare(seen.description, "2 files")

            const rows = Accessibility.children(list).filter(child => child.roleName !== "ScrollBar")
            compare(rows.length, 2)
            let expected = []
            for (const move of shownPlannedMoves())
                expected.push("Moving " + move.fileName + " to " + move.categoryName + ", " + move.fileSize)
            compare(rows.map(row => row.name), expected)
            for (const row of rows) {
                compare(row.roleName, "ListItem")
                compare(row.childCount, 0, "the row's parts are read as one item")
            }
            compare(rows.find(row => row.name.includes(longName)).description, longName)
        }

        function test_summaryReadsItsMessageAndCounts() {
            browseToNewFolder(["a.jpg", "b.jpg", "c.txt"])
            sortFor(true)
            const card = find("summaryCard")
            let seen = Accessibility.describe(card)
            compare(seen.name, "Files Sorted by Category")
            compare(seen.description, "Successfully sorted 3 files!")
            compare(reader("summaryHeadline", card).name, "Successfully sorted 3 files!")
            const rows = findAll(card, "summaryRow").map(row => Accessibility.describe(row))
            compare(rows.map(row => row.name).sort(), ["Documents: 1 files", "Images: 2 files"])
            for (const row of rows)
                compare(row.roleName, "ListItem")
        }

        // Cut texts show their whole text in a tooltip while the pointer
        // rests on them, and give it to the reader as their description.
        function test_cutTextsShowTheirWholeText_data() {
            return [
                { tag: "status", item: "statusValue" },
                { tag: "folder path", item: "pathText" },
                { tag: "file name", item: "fileName" },
            ]
        }

        function test_cutTextsShowTheirWholeText(data) {
            const longName = "a rather long file name that goes on and on well past the row's edge of the window.txt"
            // A folder deep enough for its path to run off the path box.
            const longFolder = "a_folder_with_a_name_long_enough_to_run_off_the_path_box"
            const names = [longName, "b.txt", "c.pdf", "d.doc", "e.png", "f.mp3", "g.zip", "h.cpp"]
            const top = TestSupport.createFolder(names.map(name => longFolder + "/" + name))
            browseTo(top + "/" + longFolder)
            mouseClick(find("sortButton"))
            waitUntilIdle()
            resizeWindow(varnelApp.minimumWidth, varnelApp.minimumHeight)
            compare(SortingProvider.statusMessage, "Dry run completed - Preview 8 files to be sorted")

            let text
            if (data.item === "fileName") {
                const list = find("plannedMovesList")
                const index = shownPlannedMoves().findIndex(move => move.fileName === longName)
                list.positionViewAtIndex(index, ListView.Contain)
                text = find("fileName", list.itemAtIndex(index))
            } else {
                text = find(data.item)
            }
            verify(text.truncated, data.item + " is not cut at the smallest window")
            // In view, as a user would have it under the pointer.
            const content = find("contentArea")
            if (data.item !== "statusValue") {
                const top = text.mapToItem(content.contentItem, 0, 0).y
                content.contentY = Math.max(0, Math.min(content.contentHeight - content.height,
                                                        top - content.height / 2))
            }
            // The smaller window and the page drawn before the pointer comes.
            waitForFrame()
            const tip = find("overflowToolTip", text)
            verify(!tip.visible)
            mouseMove(text, 10, text.height / 2)
            tryVerify(() => tip.shown, waitLimit, "the pointer does not rest on the text")
            tryCompare(tip, "visible", true, waitLimit)
            compare(tip.text, text.text)
            verify(tip.width <= varnelApp.width, "the tooltip runs off the window")
            mouseMove(varnelApp.contentItem, 1, 1)
            tryCompare(tip, "visible", false, waitLimit)
        }
    }
}
