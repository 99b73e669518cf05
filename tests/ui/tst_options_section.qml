import QtQuick
import QtTest
import Varnel

// The options card on a new installation: an empty settings file, the real
// scheduler and SortingProvider, real temporary folders. The tests follow one
// user through the card in order (their names keep that order): the state the
// scheduler is left in by one is where the next starts.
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
        name: "OptionsSection"
        app: varnelApp

        function test_1_nothingStored() {
            waitForSettingsLoaded()
            verify(SortingProvider.scheduler.isInitialized)

            // The two options show the holder's flags, both on after start-up.
            for (const name of ["smartPresetsBox", "dryRunBox"]) {
                verify(find(name).checked, name)
                verify(find(name).enabled, name)
            }
            compare(rowTitle("smartPresetsBox"), "Use Smart Presets")
            compare(rowSubtitle("smartPresetsBox"), "Automatically sort files into predefined categories")
            compare(rowTitle("dryRunBox"), "Dry Run (Preview Only)")
            compare(rowSubtitle("dryRunBox"), "Preview changes without moving any files")

            const enable = find("autoSortBox")
            compare(rowTitle("autoSortBox"), "Enable Auto-Sort")
            verify(!enable.checked)
            verify(!enable.enabled)
            compare(rowSubtitle("autoSortBox"), "Select a folder first to enable auto-sort")
            verify(!find("frequencyBlock").visible)
            compare(autoSortState().lastRunText, "Never")
            compare(find("lastRunText").text, "Last run: Never")
            compare(autoSortState().selectedFrequency, "disabled")
            verify(!autoSortState().autoSortEnabled)

            // Without a folder the box ignores clicks: nothing is stored.
            mouseClick(enable)
            // A fixed wait: a click the box took would tick it once the choice
            // is stored, well within this; what must not come has no
            // condition to wait on.
            wait(300)
            verify(!enable.checked)
            compare(TestSupport.storedSetting("auto_sort_enabled"), undefined)
            compare(TestSupport.storedSetting("auto_sort_frequency"), undefined)
        }

        function test_2_optionBoxesSetTheHolderFlags_data() {
            return [
                { tag: "smart presets", box: "smartPresetsBox", flag: "useSmartPresets" },
                { tag: "dry run", box: "dryRunBox", flag: "isDryRun" },
            ]
        }

        function test_2_optionBoxesSetTheHolderFlags(data) {
            const box = find(data.box)
            verify(SortingProvider[data.flag])
            mouseClick(box)
            // The holder has the new value at once; the box follows it.
            verify(!SortingProvider[data.flag])
            tryCompare(box, "checked", false, waitLimit)
            mouseClick(box)
            verify(SortingProvider[data.flag])
            tryCompare(box, "checked", true, waitLimit)
            // Nothing of the options reaches the settings.
            compare(TestSupport.storedSetting("auto_sort_enabled"), undefined)
        }

        function test_3_tickingOnAFreshStoreShowsEveryHour() {
            const folder = browseToNewFolder(["photo.jpg", "notes.txt"])
            const enable = find("autoSortBox")
            verify(enable.enabled)
            compare(rowSubtitle("autoSortBox"), "Automatically sort files based on schedule")

            mouseClick(enable)
            tryCompare(autoSortState(), "autoSortEnabled", true, waitLimit)
            verify(enable.checked)
            verify(find("frequencyBlock").visible)
            compare(find("frequencyDropDown").displayText, "Every Hour")
            compare(autoSortState().selectedFrequency, "disabled")
            // Nothing is scheduled: "disabled" and false are stored.
            verify(!SortingProvider.scheduler.isEnabled)
            compare(TestSupport.timerPeriodSeconds(SortingProvider.scheduler), 0)
            compare(TestSupport.storedSetting("auto_sort_frequency"), "disabled")
            compare(TestSupport.storedSetting("auto_sort_enabled"), "false")
            compare(TestSupport.filesIn(folder), ["notes.txt", "photo.jpg"])

            // The drop-down offers the four frequencies, in order.
            const dropDown = find("frequencyDropDown")
            compare(dropDown.count, 4)
            let labels = []
            for (let i = 0; i < dropDown.count; ++i)
                labels.push(dropDown.textAt(i))
            compare(labels, ["Every Hour", "Daily", "Once a Week", "On Every Login"])

            waitForView()
            wait(300)  // the box's tick animation, for the picture's sake only
            shoot("home_auto_sort.png")
            dropDown.popup.open()
            tryCompare(dropDown.popup, "opened", true, waitLimit)
            shoot("home_auto_sort_choices.png")
            dropDown.popup.close()
            tryCompare(dropDown.popup, "visible", false, waitLimit)
        }

        // However often the list opens, and whichever item was last
        // highlighted, all four items show whole.
        function test_3b_dropDownOpensWholeEveryTime() {
            const dropDown = find("frequencyDropDown")
            activateWindow()
            for (let round = 0; round < 3; ++round) {
                mouseClick(dropDown)
                tryCompare(dropDown.popup, "opened", true, waitLimit)
                const list = dropDown.popup.contentItem
                verify(list.height >= list.contentHeight, "the list is cut: " + list.height + " < " + list.contentHeight)
                for (let i = 0; i < list.count; ++i) {
                    const item = list.itemAtIndex(i)
                    const top = item.mapToItem(list, 0, 0).y
                    verify(top >= 0 && top + item.height <= list.height + 0.5,
                           "item " + i + " is cut when the list opens a " + (round + 1) + ". time")
                }
                // Move the highlight to the last item and close without a choice.
                for (let i = 0; i < list.count; ++i)
                    keyClick(Qt.Key_Down)
                tryCompare(dropDown, "highlightedIndex", list.count - 1, waitLimit)
                keyClick(Qt.Key_Escape)
                tryCompare(dropDown.popup, "visible", false, waitLimit)
            }
        }

        function test_4_choosingEveryHourSchedulesAndRunsAPass() {
            compare(autoSortState().selectedFrequency, "disabled")
            verify(SortingProvider.isDryRun)
            const folder = SortingProvider.selectedFolder

            // Chosen although it is the item shown already.
            chooseFrequency("Every Hour")
            tryCompare(autoSortState(), "selectedFrequency", "hourly", waitLimit)

            // Never ran before, so the pass came at once, with a real sort.
            compare(TestSupport.filesIn(folder), ["Documents/notes.txt", "Images/photo.jpg"])
            compare(SortingProvider.statusMessage, "Successfully sorted 2 files!")
            verify(SortingProvider.isDryRun, "dry run is on again after the pass")
            tryCompare(find("dryRunBox"), "checked", true, waitLimit)
            verify(SortingProvider.scheduler.isEnabled)
            compare(TestSupport.timerPeriodSeconds(SortingProvider.scheduler), 3600)
            compare(TestSupport.storedSetting("auto_sort_frequency"), "hourly")
            compare(TestSupport.storedSetting("auto_sort_enabled"), "true")
            verify(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(\d{3})?$/.test(
                       TestSupport.storedSetting("auto_sort_last_run")))
            compare(find("frequencyDropDown").displayText, "Every Hour")
            // The last-run text keeps the value it had when the card was made.
            compare(find("lastRunText").text, "Last run: Never")
        }

        function test_5_onEveryLoginStoresTheChoiceAndMakesNoPass() {
            const folder = SortingProvider.selectedFolder
            TestSupport.addFiles(folder, ["later.jpg"])
            chooseFrequency("On Every Login")
            tryCompare(autoSortState(), "selectedFrequency", "onLogin", waitLimit)

            compare(find("frequencyDropDown").displayText, "On Every Login")
            compare(TestSupport.storedSetting("auto_sort_frequency"), "onLogin")
            compare(TestSupport.storedSetting("auto_sort_enabled"), "true")
            compare(TestSupport.timerPeriodSeconds(SortingProvider.scheduler), 0)
            verify(TestSupport.filesIn(folder).includes("later.jpg"), "a pass was made")
        }

        function test_6_untickingStoresDisabledAndCancelsTheTimer() {
            // The last pass is recent: a weekly schedule starts without a pass.
            chooseFrequency("Once a Week")
            tryCompare(autoSortState(), "selectedFrequency", "weekly", waitLimit)
            compare(TestSupport.timerPeriodSeconds(SortingProvider.scheduler), 7 * 24 * 3600)

            const enable = find("autoSortBox")
            mouseClick(enable)
            tryCompare(autoSortState(), "autoSortEnabled", false, waitLimit)
            verify(!enable.checked)
            verify(!find("frequencyBlock").visible)
            compare(autoSortState().selectedFrequency, "disabled")
            verify(!SortingProvider.scheduler.isEnabled)
            compare(TestSupport.timerPeriodSeconds(SortingProvider.scheduler), 0)
            compare(TestSupport.storedSetting("auto_sort_frequency"), "disabled")
            compare(TestSupport.storedSetting("auto_sort_enabled"), "false")

            // The earlier frequency is forgotten: ticking again schedules nothing.
            mouseClick(enable)
            tryCompare(autoSortState(), "autoSortEnabled", true, waitLimit)
            compare(find("frequencyDropDown").displayText, "Every Hour")
            compare(TestSupport.timerPeriodSeconds(SortingProvider.scheduler), 0)
            compare(TestSupport.storedSetting("auto_sort_enabled"), "false")
        }

        // The box works while a dry run runs; the run stays a dry run.
        function test_7_dryRunBoxWhileASortRuns() {
            const folder = browseToNewFolder(["song.mp3", "clip.mp4"])
            verify(SortingProvider.isDryRun)
            mouseClick(find("sortButton"))
            verify(SortingProvider.isSorting)
            const box = find("dryRunBox")
            verify(box.enabled)
            mouseClick(box)
            verify(!SortingProvider.isDryRun)
            tryCompare(box, "checked", false, waitLimit)
            waitUntilIdle()
            compare(SortingProvider.statusMessage, "Dry run completed - Preview 2 files to be sorted")
            compare(TestSupport.filesIn(folder), ["clip.mp4", "song.mp3"])
            SortingProvider.toggleDryRun(true)
        }
    }
}
