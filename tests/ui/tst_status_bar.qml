import QtQuick
import QtTest
import Varnel

// The status bar's colour for every message the holder sets.
Item {
    id: root
    width: 900
    height: 100

    StatusBar {
        id: bar
        width: parent.width
    }

    Component {
        id: narrowBar
        StatusBar { width: 520 }
    }

    TestCase {
        name: "StatusBar"
        when: windowShown

        readonly property color grey: "#616161"
        readonly property color orange: "#F39C12"
        readonly property color green: "#27AE60"
        readonly property color red: "#E74C3C"

        function test_statusColour_data() {
            return [
                { tag: "ready", message: "Ready", colour: grey },
                { tag: "folder selected", message: "Folder selected", colour: grey },
                { tag: "scanning", message: "Scanning folder...", colour: orange },
                { tag: "no folder", message: "Folder does not exist", colour: grey },
                { tag: "files found", message: "12 files found", colour: grey },
                { tag: "scan error", message: "Error scanning folder: Permission denied", colour: red },
                { tag: "sorting", message: "Sorting files...", colour: orange },
                { tag: "dry run", message: "Dry run completed - Preview 12 files to be sorted", colour: green },
                { tag: "sort progress", message: "Sorting... 3/12 files", colour: orange },
                { tag: "sorted", message: "Successfully sorted 12 files!", colour: green },
                { tag: "sorted with failures", message: "Sorted 3 files, 2 failed", colour: red },
                { tag: "sort error", message: "Error sorting files: No space left on device", colour: red },
                { tag: "reversing", message: "Reversing sort operation...", colour: grey },
                { tag: "unsort progress", message: "Unsorting... 3/12 files", colour: orange },
                { tag: "moved back", message: "Successfully moved back 12 files!", colour: green },
                { tag: "moved back with failures", message: "Moved back 10 files, 2 failed", colour: red },
                { tag: "unsort error", message: "Error unsorting files: Permission denied", colour: red },
                { tag: "capitals", message: "ERROR", colour: red },
                { tag: "capitals, success", message: "SUCCESS", colour: green },
                { tag: "capitals, busy", message: "SCANNING", colour: orange },
                { tag: "failure word inside a success message", message: "Sorted, but FAILED later", colour: red },
                { tag: "success word before busy word", message: "sorted while sorting", colour: green },
                { tag: "no word", message: "", colour: grey },
            ]
        }

        function test_statusColour(data) {
            const colour = bar._getStatusColor(data.message)
            verify(Qt.colorEqual(colour, data.colour), colour + " for \"" + data.message + "\"")
            // The item the bar builds shows the message in that colour.
            const item = bar._buildStatusItem("Status:", data.message, colour)
            try {
                const value = findChild(item, "statusValue")
                compare(value.text, data.message)
                verify(Qt.colorEqual(value.color, data.colour))
                compare(value.font.weight, 600)
            } finally {
                item.destroy()
            }
        }

        function test_items() {
            const status = findChild(bar, "statusItem")
            compare(status.label, "Status:")
            compare(status.value, SortingProvider.statusMessage)
            verify(Qt.colorEqual(status.color, bar._getStatusColor(SortingProvider.statusMessage)))

            const profile = findChild(bar, "profileItem")
            compare(profile.label, "Profile:")
            compare(profile.value, "Default")
            verify(Qt.colorEqual(profile.color, "#616161"))

            const platform = findChild(bar, "platformItem")
            compare(platform.label, "Platform:")
            compare(platform.value, SortingProvider.platformName)
            verify(Qt.colorEqual(platform.color, "#5B8DEF"))
            // Pushed to the right edge, after the profile.
            compare(platform.x + platform.width, bar.width - 48)
            verify(profile.x > status.x + status.width)
        }

        function test_aLongMessageGivesWay() {
            const narrow = createTemporaryObject(narrowBar, root)
            const status = findChild(narrow, "statusItem")
            const profile = findChild(narrow, "profileItem")
            const platform = findChild(narrow, "platformItem")
            status.value = "Error scanning folder: " + "a very long reason ".repeat(20)
            verify(status.width < status.implicitWidth, "the message should be cut short")
            verify(profile.x + profile.width <= platform.x, "the items overlap")
            compare(profile.width, profile.implicitWidth)
            compare(platform.width, platform.implicitWidth)
        }
    }
}
