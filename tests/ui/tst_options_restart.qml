import QtQuick
import QtTest
import Varnel

// The options card at a later start of the app: the settings file already
// holds auto-sort "daily", switched on, with a pass two days ago. The window
// is made only once the file is written, so the app's one SortingProvider
// and its scheduler start from it.
Item {
    id: root
    width: 200
    height: 200

    Component {
        id: appComponent
        VarnelApp {
            width: 1000
            height: 820
        }
    }

    OptionsTestCase {
        name: "OptionsAfterRestart"

        function initTestCase() {
            TestSupport.storeSettings({
                auto_sort_enabled: true,
                auto_sort_frequency: "daily",
                auto_sort_last_run: TestSupport.localTimeAgo(2 * 24 * 60)
            })
            app = appComponent.createObject(root)
            verify(app)
            tryVerify(() => app.visible && app.contentItem.width === 1000, waitLimit)
        }

        function cleanupTestCase() {
            app.destroy()
        }

        function test_1_storedChoiceIsShown() {
            const lastRun = TestSupport.storedSetting("auto_sort_last_run")
            waitForSettingsLoaded()
            compare(autoSortState().selectedFrequency, "daily")
            verify(autoSortState().autoSortEnabled)
            compare(autoSortState().lastRunText, "2 days ago")

            // No folder yet: ticked, but disabled and without the block.
            const enable = find("autoSortBox")
            verify(enable.checked)
            verify(!enable.enabled)
            compare(rowSubtitle("autoSortBox"), "Select a folder first to enable auto-sort")
            verify(!find("frequencyBlock").visible)
            // The daily schedule runs; its due pass at start found no folder
            // and recorded nothing.
            compare(TestSupport.timerPeriodSeconds(SortingProvider.scheduler), 24 * 3600)
            compare(TestSupport.storedSetting("auto_sort_last_run"), lastRun)

            const folder = browseToNewFolder(["photo.jpg", "notes.txt"])
            verify(enable.enabled)
            verify(enable.checked)
            verify(find("frequencyBlock").visible)
            compare(find("frequencyDropDown").displayText, "Daily")
            compare(find("lastRunText").text, "Last run: 2 days ago")
            // The label has its third of the row from the first layout on,
            // and is not cut.
            const row = find("frequencyRow")
            const label = find("frequencyLabel")
            waitForFrame()
            verify(label.width >= (row.width - 12) / 3 - 0.5,
                   "the label has " + label.width + " of a row of " + row.width)
            verify(label.width >= row.width / 3 - 4)
            verify(!label.truncated, "the label is cut")
            compare(label.text, "Frequency:")
            const box = find("frequencyBox")
            compare(box.x, label.x + label.width + 12)
            compare(box.x + box.width, row.width)
            // The returning user's options card, for a look by eye.
            waitForView()
            wait(300)  // the box's tick animation, for the picture's sake only
            shoot("returning_user_options.png")
            // Choosing a folder makes no pass; the next tick will.
            compare(TestSupport.filesIn(folder), ["notes.txt", "photo.jpg"])
        }

        // "Every Hour" is due and makes a pass; "Once a Week", chosen while
        // that pass runs, is not due and ends first. The card shows the later
        // choice, the one stored and in force, also after the pass has ended.
        function test_2_laterChoiceWinsOverAPassStillRunning() {
            const folder = SortingProvider.selectedFolder
            // However slow the machine, the pass waits after its scan until
            // the later choice is made.
            TestSupport.holdPassesAfterScan(SortingProvider.scheduler)
            chooseFrequency("Every Hour")
            tryVerify(() => TestSupport.storedSetting("auto_sort_frequency") === "hourly"
                      && TestSupport.storedSetting("auto_sort_enabled") === "true", waitLimit)
            tryCompare(TestSupport, "heldPasses", 1, waitLimit)
            // The hourly pass runs: the card still shows the earlier choice.
            compare(autoSortState().selectedFrequency, "daily")
            compare(find("frequencyDropDown").displayText, "Daily")
            chooseFrequency("Once a Week")
            tryCompare(autoSortState(), "selectedFrequency", "weekly", waitLimit)
            compare(TestSupport.heldPasses, 1)
            compare(TestSupport.filesIn(folder), ["notes.txt", "photo.jpg"])

            TestSupport.letPassesGo()
            tryCompare(SortingProvider, "statusMessage", "Successfully sorted 2 files!", waitLimit)
            waitUntilIdle()
            // A fixed wait: the pass's end must not bring its earlier choice
            // back, and there is no condition to wait on for what must not come.
            wait(200)
            compare(autoSortState().selectedFrequency, "weekly")
            compare(find("frequencyDropDown").displayText, "Once a Week")
            compare(TestSupport.storedSetting("auto_sort_frequency"), "weekly")
            compare(TestSupport.timerPeriodSeconds(SortingProvider.scheduler), 7 * 24 * 3600)
        }
    }
}
