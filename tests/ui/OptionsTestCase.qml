import QtQuick
import QtTest
import Varnel

// A screen test case with a look into the options card.
ScreenTestCase {
    function autoSortState() {
        return find("optionsSection").autoSortState
    }

    function rowTitle(boxName) {
        return find("rowTitle", find(boxName)).text
    }

    function rowSubtitle(boxName) {
        return find("rowSubtitle", find(boxName)).text
    }

    // The card has copied the scheduler's stored settings and last-run text.
    function waitForSettingsLoaded() {
        tryVerify(() => find("optionsSection").schedulerSettingsLoaded, waitLimit,
                  "the options card did not load the auto-sort settings")
    }

    // Picks `label` in the frequency drop-down as a user would: open it, click
    // the item.
    function chooseFrequency(label) {
        const dropDown = find("frequencyDropDown")
        verify(dropDown.visible, "the frequency drop-down is hidden")
        mouseClick(dropDown)
        tryCompare(dropDown.popup, "opened", true, waitLimit)
        const list = dropDown.popup.contentItem
        for (let i = 0; i < list.count; ++i) {
            const item = list.itemAtIndex(i)
            if (item && item.text === label) {
                mouseClick(item)
                tryCompare(dropDown.popup, "visible", false, waitLimit)
                return
            }
        }
        fail("no item " + label + " in the frequency drop-down")
    }

    // Keeps a picture of the window, popups included, in the screenshot
    // folder, for a look by eye.
    function shoot(fileName) {
        const picture = grabImage(app.contentItem.parent)
        verify(picture.width > 0 && picture.height > 0)
        picture.save(TestSupport.screenshotFolder + "/" + fileName)
    }
}
