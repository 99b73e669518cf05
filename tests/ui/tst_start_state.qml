import QtQuick
import QtQuick.Controls.Material
import QtTest
import Varnel

// The window as it first opens: nothing chosen yet.
Item {
    id: root
    width: 200
    height: 200

    VarnelApp {
        id: varnelApp
        width: 1000
        height: 820
    }

    Component {
        id: headerWithoutLogo
        AppHeader {
            width: 800
            logoSource: "qrc:/assets/images/no_such_logo.png"
        }
    }

    ScreenTestCase {
        name: "StartState"
        app: varnelApp

        function test_nothingChosenYet() {
            waitForView()
            const path = find("pathText")
            compare(path.text, "/path/to/your/folder")
            verify(Qt.colorEqual(path.color, "#9E9E9E"))

            verify(find("browseButton").enabled)
            const sort = find("sortButton")
            verify(sort.visible)
            verify(!sort.enabled, "Sort needs a folder")
            compare(sort.text, "Sort")
            compare(sort.width, find("actionButtons").width)
            verify(!find("unsortButton").visible)

            compare(find("previewSection").mode, "empty")
            compare(find("statusItem").value, "Ready")
            verify(Qt.colorEqual(find("statusItem").color, "#616161"))
            compare(find("profileItem").value, "Default")
            compare(find("platformItem").value, SortingProvider.platformName)
            verify(SortingProvider.platformName !== "")
        }

        function test_emptyPreviewTexts() {
            const texts = findAll(find("emptyCard"), "").filter(item => item.text !== undefined).map(item => item.text)
            verify(texts.includes("No files to preview"))
            verify(texts.includes("Select a folder to see sorting preview"))
        }

        function test_windowAndTheme() {
            compare(varnelApp.title, "Varnel")
            compare(varnelApp.locale.name, "en_US")
            verify(varnelApp.minimumWidth > 0 && varnelApp.minimumHeight > 0)
            // Light always, also when the system asks for dark mode.
            compare(varnelApp.Material.theme, Material.Light)
            verify(Qt.colorEqual(varnelApp.color, "#F8F9FA"))
            verify(AppTheme.lightTheme === AppTheme.lightTheme)
            verify(AppTheme.darkTheme === AppTheme.darkTheme)
            verify(!AppTheme.lightTheme.isDark && AppTheme.darkTheme.isDark)
            verify(Qt.colorEqual(AppTheme.darkTheme.screenBackground, "#121212"))
        }

        function test_header() {
            compare(find("appTitle").text, "Varnel")
            compare(find("appSubtitle").text, "Automate your folder sorting")
            const header = find("appHeader")
            verify(header.logoLoaded, "the packaged logo did not load")
            verify(find("logoImage").visible)
            verify(!find("logoFallback").visible)
        }

        function test_headerWithoutItsLogo() {
            ignoreWarning(/no_such_logo\.png/)
            const header = createTemporaryObject(headerWithoutLogo, root)
            tryVerify(() => !header.logoLoaded && findChild(header, "logoFallback").visible)
            verify(!findChild(header, "logoImage").visible)
        }
    }
}
