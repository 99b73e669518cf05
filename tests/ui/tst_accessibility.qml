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
            // the texts around them; the titles are headings.
            compare(inTree(Accessible.Button, "Browse").length, 1)
            for (const text of ["Automate your folder sorting", "No files to preview",
                                "Select a folder to see sorting preview"])
                compare(inTree(Accessible.StaticText, text).length, 1, text)
            for (const text of ["Varnel", "Select Folder"])
                compare(inTree(Accessible.Heading, text).length, 1, text)
            // The grey placeholder is not read as a folder.
            compare(reader("pathText").name, "Select Folder: No folder chosen")
            // Controls drawn disabled say so, and say when that changes.
            for (const name of ["sortButton", "autoSortBox"])
                verify(reader(name).disabled, name + " reads as enabled")
            verify(!reader("browseButton").disabled)
            verify(!reader("dryRunBox").disabled)
            Accessibility.startRecording()
            compare(inTree(Accessible.Button, "Sort").length, 1)
            compare(inTree(Accessible.CheckBox, "Dry Run (Preview Only)").length, 1)

            const folder = browseToNewFolder(["photo.jpg", "notes.txt"])
            for (const name of ["sortButton", "autoSortBox"]) {
                verify(!reader(name).disabled, name + " reads as disabled")
                verify(Accessibility.eventsOf(find(name)).some(event => event.type === "StateChanged"),
                       name + " sent no change of state")
            }
            // No event repeats a name that did not change.
            compare(Accessibility.eventsOf(find("sortButton")).filter(event => event.type === "NameChanged"), [])
            Accessibility.stopRecording()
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

        // The status line is a status bar of three items, read once each;
        // every new message is one change of the status item, and is told
        // once by the notification object inside the bar, as it shows.
        function test_statusBarTellsEachMessageOnce() {
            const bar = find("statusBar")
            let seen = Accessibility.describe(bar)
            compare(seen.roleName, "StatusBar")
            compare(seen.name, "")
            compare(Accessibility.findInWindow(varnelApp, Accessible.StatusBar).length, 1)
            const parts = Accessibility.children(bar).filter(part => part.roleName !== "Notification")
                .map(part => part.name)
            compare(parts, ["Status: " + SortingProvider.statusMessage, "Profile: Default",
                            "Platform: " + SortingProvider.platformName])

            // Qt 6.8 and later announce through Qt's own event of the bar;
            // older Qt shows the notification objects inside it.
            const announces = bar.announcer.usesAnnouncementEvents
            const notices = findAll(bar, "statusAnnouncement")
            compare(notices.length, announces ? 0 : 3)
            const told = []
            const record = text => told.push(text)
            bar.announcer.announced.connect(record)
            try {
                browseToNewFolder(["a.mp3", "b.zip", "c.txt"])
                // Told in turn, after what earlier tests left to tell.
                tryVerify(() => told.includes("3 files found"), 4 * waitLimit)
            } finally {
                bar.announcer.announced.disconnect(record)
            }
            for (const notice of notices)
                compare(Accessibility.describe(notice).roleName, "Notification")
            // Told only once the reader had time for the last message.
            wait(1500)

            // A dry run says "Sorting files..." for half a second, then its
            // result: the reader is told of both, once each, and hears of
            // nothing else in the bar.
            Accessibility.startRecording()
            SortingProvider.toggleDryRun(true)
            mouseClick(find("sortButton"))
            waitUntilIdle()
            const result = "Dry run completed - Preview 3 files to be sorted"
            const shown = () => announces
                ? Accessibility.eventsOf(bar).filter(event => event.type === "Announcement").map(event => event.name)
                : [].concat(...notices.map(notice => Accessibility.eventsOf(notice)))
                    .filter(event => event.type === "ObjectShow").map(event => event.name)
            tryVerify(() => shown().includes(result), waitLimit)
            wait(1500)
            // (Each on its own object: the order across them is not kept here.)
            compare(shown().sort(), [result, "Sorting files..."].sort())
            if (announces) {
                // The result is assertive, the busy notice polite.
                compare(Accessibility.eventsOf(bar).map(event => event.type + " " + event.name + " " + event.politeness),
                        ["Announcement Sorting files... polite", "Announcement " + result + " assertive"])
            } else {
                compare(Accessibility.eventsOf(bar), [])
            }
            const statusEvents = Accessibility.eventsOf(find("itemReader", find("statusItem")))
                .map(event => event.type + " " + event.name)
            compare(statusEvents, ["NameChanged Status: Sorting files...", "NameChanged Status: " + result])

            // Once spoken, no message is left in the bar's objects: reading
            // the bar gives the current status once.
            tryVerify(() => notices.every(notice => !notice.visible && Accessibility.describe(notice).name === ""),
                      waitLimit)
            const read = Accessibility.children(bar).filter(part => !part.invisible && part.name !== "")
                .map(part => part.name)
            compare(read, ["Status: " + result, "Profile: Default", "Platform: " + SortingProvider.platformName])
        }

        // A long run's progress reaches the status item's name at most once
        // a second, its result at once: a reader is not flooded with a name
        // change every frame.
        function test_progressDoesNotFloodTheStatusItem() {
            const names = []
            for (let i = 0; i < 3000; ++i)
                names.push("file" + i + ".txt")
            browseToNewFolder(names)
            const reader = find("itemReader", find("statusItem"))
            Accessibility.startRecording()
            const started = Date.now()
            sortFor(true)
            const seconds = (Date.now() - started) / 1000
            const changes = Accessibility.eventsOf(reader).filter(event => event.type === "NameChanged")
                .map(event => event.name)
            verify(changes.length <= seconds + 3, changes.length + " name changes in " + seconds + " s")
            compare(changes[changes.length - 1], "Status: Successfully sorted 3000 files!")
            compare(reader.Accessible.name, "Status: Successfully sorted 3000 files!")
            // Nor by the hidden tooltip of the value, whose name readers get
            // too: it holds the text only while the pointer rests there.
            compare(find("overflowToolTip", find("statusItem")).text, "")
        }

        // The frequency drop-down says whether it is open; its list is a
        // list of items, and the highlighted item is the one readers follow.
        function test_frequencyListIsAList() {
            browseToNewFolder(["a.mp3"])
            waitForSettingsLoaded()
            mouseClick(find("autoSortBox"))
            tryVerify(() => find("frequencyBlock").visible, waitLimit)
            const dropDown = find("frequencyDropDown")
            let seen = reader("frequencyDropDown")
            verify(seen.expandable)
            verify(seen.collapsed && !seen.expanded)
            Accessibility.startRecording()
            dropDown.forceActiveFocus(Qt.TabFocusReason)
            dropDown.popup.open()
            tryCompare(dropDown.popup, "opened", true, waitLimit)
            seen = reader("frequencyDropDown")
            verify(seen.expanded && !seen.collapsed)
            verify(Accessibility.eventsOf(dropDown).some(event => event.type === "StateChanged"))
            const list = find("frequencyList", dropDown.popup.contentItem.parent)
            seen = Accessibility.describe(list)
            compare(seen.roleName, "List")
            compare(seen.name, "Frequency")
            const items = Accessibility.children(list)
            compare(items.map(item => item.roleName), ["ListItem", "ListItem", "ListItem", "ListItem"])
            compare(items.map(item => item.name), ["Every Hour", "Daily", "Once a Week", "On Every Login"])
            compare(items.map(item => item.focused), [true, false, false, false])
            dropDown.incrementCurrentIndex()
            compare(dropDown.highlightedIndex, 1)
            compare(Accessibility.children(list).map(item => item.focused), [false, true, false, false])
            dropDown.popup.close()
            tryCompare(dropDown.popup, "visible", false, waitLimit)
            verify(reader("frequencyDropDown").collapsed)
            mouseClick(find("autoSortBox"))
            tryVerify(() => !find("frequencyBlock").visible, waitLimit)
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

            const rows = Accessibility.children(list)
            compare(rows.length, 2)
            let expected = []
            for (const move of shownPlannedMoves())
                expected.push("Moving " + move.fileName + " to " + move.categoryName + ", " + move.fileSize)
            compare(rows.map(row => row.name), expected)
            for (const row of rows) {
                compare(row.roleName, "ListItem")
                compare(row.childCount, 0, "the row's parts are read as one item")
            }
            // Said once: the name holds the whole file name, and nothing repeats it.
            for (const row of rows)
                compare(row.description, "")
        }

        // The list counts the rows it shows, in their order, whatever is
        // scrolled into view, and has no scroll bar among them.
        function test_previewListCountsItsRows() {
            let names = []
            for (let i = 0; i < 25; ++i)
                names.push("song" + (i < 10 ? "0" : "") + i + ".mp3")
            browseToNewFolder(names)
            const list = find("plannedMovesList")
            const rows = Accessibility.children(list)
            compare(rows.length, 20)
            compare(rows.map(row => row.roleName), Array(20).fill("ListItem"))
            compare(rows.map(row => row.name.split(" ")[1]), shownPlannedMoves().map(move => move.fileName))
            const more = find("moreFiles")
            verify(more.activeFocusOnTab, "the line below the list is out of reach")
            compare(Accessibility.describe(more).name, "... and 5 more files")
        }

        function test_summaryReadsItsMessageAndCounts() {
            browseToNewFolder(["a.jpg", "b.jpg", "c.txt"])
            sortFor(true)
            const card = find("summaryCard")
            let seen = Accessibility.describe(card)
            compare(seen.name, "Files Sorted by Category")
            compare(seen.description, "Successfully sorted 3 files!")
            seen = reader("summaryHeadline", card)
            compare(seen.name, "Successfully sorted 3 files!")
            verify(seen.focusable, "the headline is out of reach")
            compare(inTree(Accessible.Heading, "Files Sorted by Category").length, 1)
            // The rows are a list of their own, each within reach.
            const rows = Accessibility.children(find("summaryRows", card))
            compare(rows.map(row => row.name).sort(), ["Documents: 1 files", "Images: 2 files"])
            for (const row of rows) {
                compare(row.roleName, "ListItem")
                verify(row.focusable, row.name + " is out of reach")
            }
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
