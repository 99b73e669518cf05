import QtQuick
import QtTest
import Varnel

// The window used with the keyboard only, on the real SortingProvider and
// real temporary folders.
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
        name: "Keyboard"
        app: varnelApp

        function init() {
            activateWindow()
            resizeWindow(1000, 820)
            find("contentArea").contentY = 0
            SortingProvider.toggleDryRun(true)
        }

        function focused() {
            return varnelApp.activeFocusItem
        }

        // Whether `name` shows its focus mark: the ring around buttons and
        // check boxes, the focused border of the frequency box.
        function showsFocusMark(name) {
            if (name === "frequencyDropDown") {
                const box = find("frequencyBox")
                return box.border.width === 2 && Qt.colorEqual(box.border.color, "#5B8DEF")
            }
            // The summary's rows share a name: the one in hand is meant.
            const item = focused() && focused().objectName === name ? focused() : find(name)
            // The headline's ring is drawn around its box.
            const ring = find("focusRing", name === "summaryHeadline" ? item.parent.parent : item)
            return ring.visible && ring.border.width === 2 && Qt.colorEqual(ring.border.color, "#5B8DEF")
        }

        // Tabs from wherever focus is and answers the control reached.
        function tabTo(backwards) {
            keyClick(Qt.Key_Tab, backwards ? Qt.ShiftModifier : Qt.NoModifier)
            return focused() ? focused().objectName : ""
        }

        // Puts keyboard focus on Browse as a Tab from outside the controls does.
        function focusFirstControl() {
            find("browseButton").forceActiveFocus(Qt.TabFocusReason)
            compare(focused(), find("browseButton"))
        }

        // The summary of a run started from the keyboard comes into view
        // whole, the buttons above it still in view: a screen reader's
        // review reads only what is on screen.
        function test_theNewSummaryIsInView() {
            browseTo(TestSupport.createFolder(["a.jpg", "b.pdf", "c.mp4", "d.zip", "e.mp3", "f.py", "g.exe", "h.xyz"]))
            const page = find("contentArea")
            page.contentY = 0
            SortingProvider.toggleDryRun(false)
            find("sortButton").forceActiveFocus(Qt.TabFocusReason)
            keyClick(Qt.Key_Return)
            waitUntilIdle()
            compare(find("previewSection").mode, "summary")
            const rows = findAll(find("summaryRows"), "summaryRow")
            compare(rows.length, 8)
            const inView = item => {
                const top = item.mapToItem(page, 0, 0).y
                return top >= 0 && top + item.height <= page.height
            }
            tryVerify(() => inView(rows[rows.length - 1]), waitLimit, "the last row is out of view")
            verify(inView(find("sortButton")), "the Sort button went out of view")
        }

        // A choice renames the drop-down once, when the scheduler has taken
        // it, never back to the old value meanwhile; the notice that tells
        // it is empty and hidden once spoken, so that no second "Frequency"
        // stays beside the box.
        function test_frequencyChoiceRenamesTheBoxOnce() {
            browseToNewFolder(["a.mp3"])
            waitForSettingsLoaded()
            mouseClick(find("autoSortBox"))
            tryVerify(() => find("frequencyBlock").visible, waitLimit)
            const dropDown = find("frequencyDropDown")
            const notice = find("frequencyChoiceNotice")
            dropDown.forceActiveFocus(Qt.TabFocusReason)
            try {
                verify(dropDown.activeFocus)
                compare(Accessibility.describe(dropDown).name, "Frequency: Every Hour")
                Accessibility.startRecording()
                dropDown.activated(3)  // "On Every Login", as a click on it
                tryVerify(() => Accessibility.describe(dropDown).name === "Frequency: On Every Login", waitLimit)
                wait(200)
                const names = Accessibility.eventsOf(dropDown).filter(event => event.type === "NameChanged")
                    .map(event => event.name)
                compare(names, ["Frequency: On Every Login"])
                if (Qt.platform.os !== "windows") {
                    verify(Accessibility.eventsOf(notice).some(event => event.type === "ObjectShow"
                                                               && event.name === "Frequency: On Every Login"),
                           "the choice was not told")
                    tryVerify(() => !notice.visible && Accessibility.describe(notice).name === "", waitLimit)
                }
            } finally {
                Accessibility.stopRecording()
                mouseClick(find("autoSortBox"))
                tryVerify(() => !find("frequencyBlock").visible, waitLimit)
            }
        }

        // After a run that left files where they were, Tab reaches them
        // and the arrows walk them, one file and its reason at a time; the
        // details show as they do under the pointer.
        function test_filesLeftAreReachedByTab() {
            const folder = TestSupport.createFolder(["a.mp3", "b.jpg", "c.txt"])
            browseTo(folder)
            TestSupport.removeFiles(folder, ["b.jpg", "c.txt"])
            SortingProvider.toggleDryRun(false)
            mouseClick(find("sortButton"))
            waitUntilIdle()
            const list = find("filesLeftList")
            find("sortButton").forceActiveFocus(Qt.TabFocusReason)
            let reached = ""
            for (let tab = 0; tab < 30 && reached !== "filesLeftList"; ++tab)
                reached = tabTo(false)
            compare(reached, "filesLeftList")
            verify(find("focusRing", list).visible)
            const items = findAll(list, "fileLeft")
            compare(items.length, 2)
            verify(items[0].Accessible.focused && !items[1].Accessible.focused)
            keyClick(Qt.Key_Down)
            verify(items[1].Accessible.focused && !items[0].Accessible.focused)
            keyClick(Qt.Key_Down)
            verify(items[1].Accessible.focused)
            keyClick(Qt.Key_Home)
            verify(items[0].Accessible.focused)
            const tip = find("detailsToolTip", find("statusItem"))
            tryVerify(() => tip.visible, waitLimit)
            tabTo(false)
            verify(!items[0].Accessible.focused)
            tryVerify(() => !tip.visible, waitLimit)
        }

        // The arrows go on from the preview's last row to the line that
        // tells of the files not shown, and back.
        function test_previewRestIsReachedByArrows() {
            const names = []
            for (let i = 0; i < 25; ++i)
                names.push("file" + i + ".txt")
            browseTo(TestSupport.createFolder(names))
            const list = find("plannedMovesList")
            compare(list.Accessible.name, "Sorting Preview, 20 of 25 files shown")
            list.forceActiveFocus(Qt.TabFocusReason)
            for (let row = 0; row < 19; ++row)
                keyClick(Qt.Key_Down)
            compare(list.currentIndex, 19)
            keyClick(Qt.Key_Down)
            compare(focused(), find("moreFiles"))
            compare(find("moreFiles").Accessible.name, "... and 5 more files")
            keyClick(Qt.Key_Up)
            compare(list.currentIndex, 19)
            compare(focused(), list.currentItem)
        }

        // A folder chosen, a real sort made (so Unsort shows) and auto-sort
        // ticked (so the frequency drop-down shows): every control present.
        function everyControlShown() {
            if (!find("unsortButton").visible) {
                browseToNewFolder(["a.jpg", "b.txt", "c.mp3"])
                sortFor(true)
                SortingProvider.toggleDryRun(true)
            }
            if (!find("frequencyBlock").visible) {
                mouseClick(find("autoSortBox"))
                tryVerify(() => find("frequencyBlock").visible, waitLimit)
            }
            verify(find("unsortButton").visible)
            // Laid out with every control before one is clicked or measured.
            waitForFrame()
        }

        // After a real sort of three categories: the summary's headline and
        // its three rows follow the buttons.
        readonly property var visualOrder: ["browseButton", "smartPresetsBox", "dryRunBox", "autoSortBox",
                                            "frequencyDropDown", "sortButton", "unsortButton", "summaryHeadline",
                                            "summaryRow", "summaryRow", "summaryRow"]

        function test_1_tabOrderFollowsTheScreen() {
            // At start Browse holds the focus, without the mark that the
            // keyboard brings; the first Tab goes on from there. (Qt 6.8
            // hands the focus over once the window's activation has been
            // handled, a moment after the window is shown.)
            tryCompare(varnelApp, "activeFocusItem", find("browseButton"), waitLimit)
            verify(!showsFocusMark("browseButton"), "the window opens with a focus mark")
            compare(tabTo(), "smartPresetsBox")
            // Nothing chosen yet: the disabled controls are passed over.
            focusFirstControl()
            compare(tabTo(), "smartPresetsBox")
            compare(tabTo(), "dryRunBox")
            compare(tabTo(), "browseButton", "Enable Auto-Sort and Sort are disabled without a folder")

            everyControlShown()
            focusFirstControl()
            verify(showsFocusMark("browseButton"))
            for (let i = 1; i < visualOrder.length; ++i) {
                compare(tabTo(), visualOrder[i])
                verify(showsFocusMark(visualOrder[i]), visualOrder[i] + " shows no focus mark")
                if (visualOrder[i - 1] !== visualOrder[i])
                    verify(!showsFocusMark(visualOrder[i - 1]), visualOrder[i - 1] + " kept its focus mark")
            }
            compare(tabTo(), "browseButton", "Tab goes round")
            for (let i = visualOrder.length - 1; i >= 0; --i) {
                compare(tabTo(true), visualOrder[i])
                verify(showsFocusMark(visualOrder[i]), visualOrder[i] + " shows no focus mark")
            }
        }

        // A mouse click gives focus without the mark.
        function test_2_noFocusMarkAfterAClick() {
            everyControlShown()
            mouseClick(find("dryRunBox"))
            compare(focused(), find("dryRunBox"))
            verify(!showsFocusMark("dryRunBox"))
            verify(!SortingProvider.isDryRun)
            SortingProvider.toggleDryRun(true)
        }

        function test_3_keysTickTheBoxes_data() {
            let rows = []
            for (const key of [{ name: "Space", code: Qt.Key_Space }, { name: "Return", code: Qt.Key_Return },
                               { name: "Enter", code: Qt.Key_Enter }]) {
                rows.push({ tag: "smart presets, " + key.name, box: "smartPresetsBox", key: key.code,
                            ticked: () => SortingProvider.useSmartPresets })
                rows.push({ tag: "dry run, " + key.name, box: "dryRunBox", key: key.code,
                            ticked: () => SortingProvider.isDryRun })
                rows.push({ tag: "auto-sort, " + key.name, box: "autoSortBox", key: key.code,
                            ticked: () => find("optionsSection").autoSortState.autoSortEnabled })
            }
            return rows
        }

        function test_3_keysTickTheBoxes(data) {
            everyControlShown()
            const box = find(data.box)
            box.forceActiveFocus(Qt.TabFocusReason)
            const before = data.ticked()
            keyClick(data.key)
            tryVerify(() => data.ticked() === !before, waitLimit, "the key did not change the box")
            tryCompare(box, "checked", !before, waitLimit)
            keyClick(data.key)
            tryVerify(() => data.ticked() === before, waitLimit, "the key did not change the box back")
            tryCompare(box, "checked", before, waitLimit)
            compare(focused(), box)
        }

        function test_4_keysPressBrowse_data() {
            return [
                { tag: "Space", key: Qt.Key_Space },
                { tag: "Return", key: Qt.Key_Return },
                { tag: "Enter", key: Qt.Key_Enter },
            ]
        }

        function test_4_keysPressBrowse(data) {
            const folder = TestSupport.createFolder(["x.png"])
            FolderPicker.answer = folder
            const asked = FolderPicker.timesAsked
            find("browseButton").forceActiveFocus(Qt.TabFocusReason)
            keyClick(data.key)
            compare(FolderPicker.timesAsked, asked + 1)
            compare(SortingProvider.selectedFolder, folder)
            waitUntilIdle()
        }

        function test_5_ctrlOOpensTheFolderPicker() {
            const folder = TestSupport.createFolder(["y.png", "z.pdf"])
            FolderPicker.answer = folder
            const asked = FolderPicker.timesAsked
            find("smartPresetsBox").forceActiveFocus(Qt.TabFocusReason)
            keySequence(StandardKey.Open)
            compare(FolderPicker.timesAsked, asked + 1)
            compare(SortingProvider.selectedFolder, folder)
            waitUntilIdle()
            compare(find("pathText").text, folder)
        }

        // Enter on Sort, then on Unsort: each run disables its button for a
        // while; afterwards focus is on Sort again with its mark, and Tab goes
        // on from there.
        function test_6_focusStaysAfterSortAndUnsort_data() {
            return [
                { tag: "Return", key: Qt.Key_Return },
                { tag: "Space", key: Qt.Key_Space },
            ]
        }

        function test_6_focusStaysAfterSortAndUnsort(data) {
            const folder = browseToNewFolder(["a.jpg", "b.txt"])
            SortingProvider.toggleDryRun(false)
            const sort = find("sortButton")
            sort.forceActiveFocus(Qt.TabFocusReason)
            keyClick(data.key)
            verify(SortingProvider.isSorting || SortingProvider.canUnsort, "Sort was not pressed")
            waitUntilIdle()
            compare(TestSupport.filesIn(folder), ["Documents/b.txt", "Images/a.jpg"])
            tryCompare(varnelApp, "activeFocusItem", sort, waitLimit)
            verify(showsFocusMark("sortButton"))

            compare(tabTo(), "unsortButton")
            keyClick(data.key)
            waitUntilIdle()
            compare(TestSupport.filesIn(folder), ["a.jpg", "b.txt"])
            verify(!find("unsortButton").visible)
            tryCompare(varnelApp, "activeFocusItem", sort, waitLimit)
            verify(showsFocusMark("sortButton"))
            compare(tabTo(true), find("frequencyBlock").visible ? "frequencyDropDown" : "autoSortBox")

            // A dry run keeps the focus on Sort as well.
            SortingProvider.toggleDryRun(true)
            sort.forceActiveFocus(Qt.TabFocusReason)
            keyClick(data.key)
            verify(SortingProvider.isSorting)
            tryCompare(sort, "enabled", false, waitLimit)
            verify(!sort.activeFocus)
            waitUntilIdle()
            compare(SortingProvider.statusMessage, "Dry run completed - Preview 2 files to be sorted")
            tryCompare(varnelApp, "activeFocusItem", sort, waitLimit)
        }

        // The drop-down is reached with Tab and shows its mark; Down picks the
        // next frequency as a choice from the list does.
        function test_7_frequencyFromTheKeyboard() {
            everyControlShown()
            find("autoSortBox").forceActiveFocus(Qt.TabFocusReason)
            compare(tabTo(), "frequencyDropDown")
            verify(showsFocusMark("frequencyDropDown"))
            compare(find("frequencyDropDown").displayText, "Every Hour")
            Accessibility.startRecording()
            keyClick(Qt.Key_Down)
            tryCompare(autoSortState(), "selectedFrequency", "daily", waitLimit)
            compare(find("frequencyDropDown").displayText, "Daily")
            // The reader hears the new choice.
            const names = Accessibility.eventsOf(find("frequencyDropDown"))
                .filter(event => event.type === "NameChanged").map(event => event.name)
            Accessibility.stopRecording()
            verify(names.includes("Frequency: Daily"), JSON.stringify(names))
            compare(TestSupport.storedSetting("auto_sort_frequency"), "daily")
            // Switch the schedule off again for the tests that follow.
            mouseClick(find("autoSortBox"))
            tryCompare(autoSortState(), "autoSortEnabled", false, waitLimit)
        }

        // In a short window, a control reached with Tab is scrolled into view.
        function test_8_tabScrollsTheControlIntoView() {
            everyControlShown()
            resizeWindow(varnelApp.minimumWidth, varnelApp.minimumHeight)
            const content = find("contentArea")
            content.contentY = 0
            const sort = find("sortButton")
            find("frequencyDropDown").forceActiveFocus(Qt.TabFocusReason)
            compare(tabTo(), "sortButton")
            const top = sort.mapToItem(content, 0, 0).y
            verify(top >= 0 && top + sort.height <= content.height, "Sort is out of view at " + top)
            compare(tabTo(), "unsortButton")
            // On through the summary of the sort.
            compare(tabTo(), "summaryHeadline")
            for (let i = 0; i < 3; ++i)
                compare(tabTo(), "summaryRow")
            compare(tabTo(), "browseButton")
            const browse = find("browseButton")
            const browseTop = browse.mapToItem(content, 0, 0).y
            verify(browseTop >= 0 && browseTop + browse.height <= content.height, "Browse is out of view")
        }

        // The preview list is a stop after the buttons: the arrows go from row
        // to row, the list and the page following, and the row in hand has
        // the focus, so a screen reader reads it.
        function test_9_previewRowsFromTheKeyboard() {
            resizeWindow(1000, varnelApp.minimumHeight)
            let names = []
            for (let i = 1; i <= 21; ++i)
                names.push("file_" + String(i).padStart(2, "0") + ".txt")
            browseToNewFolder(names)
            const list = find("plannedMovesList")
            const content = find("contentArea")
            find("sortButton").forceActiveFocus(Qt.TabFocusReason)
            compare(tabTo(), "plannedMoveRow")
            compare(list.currentIndex, 0)
            const first = list.currentItem
            compare(focused(), first)
            verify(find("focusRing", first).visible)

            for (let i = 1; i < list.count; ++i) {
                keyClick(Qt.Key_Down)
                compare(list.currentIndex, i)
            }
            const last = list.currentItem
            compare(focused(), last)
            verify(find("focusRing", last).visible)
            // Seen whole, in the list and in the page.
            tryVerify(() => {
                const inList = last.mapToItem(list, 0, 0).y
                const inPage = last.mapToItem(content, 0, 0).y
                return inList >= 0 && inList + last.height <= list.height
                    && inPage >= 0 && inPage + last.height <= content.height
            }, waitLimit, "the last row is not brought into view: " + last.mapToItem(list, 0, 0).y + " in a list of "
               + list.height + ", " + last.mapToItem(content, 0, 0).y + " in a view of " + content.height)
            const read = Accessibility.describe(last)
            verify(read.focused)
            compare(read.name, "Moving " + last.fileName + " to Documents, " + last.formattedSize)

            compare(tabTo(true), "sortButton")
            verify(!find("focusRing", last).visible)

            // A new folder chosen from the list (Ctrl+O): the list is rebuilt
            // and focus goes back to its first row.
            compare(tabTo(), "plannedMoveRow")
            FolderPicker.answer = TestSupport.createFolder(["x.png", "y.pdf"])
            keySequence(StandardKey.Open)
            waitUntilIdle()
            tryCompare(find("plannedMovesList"), "count", 2, waitLimit)
            compare(find("plannedMovesList").currentIndex, 0)
            tryCompare(varnelApp, "activeFocusItem", find("plannedMovesList").currentItem, waitLimit)
            compare(tabTo(), "browseButton")
        }
    }
}
