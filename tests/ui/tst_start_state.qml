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
            width: 200
            logoSource: "qrc:/assets/images/no_such_logo.png"
        }
    }

    // An opaque square, saved as a picture for RoundedImage to show.
    Rectangle {
        id: redSquare
        width: 48
        height: 48
        color: "#FF0000"
    }

    Component {
        id: roundedPicture
        Rectangle {
            property alias source: picture.source
            x: 100
            y: 100
            width: 48
            height: 48
            color: "#FFFFFF"
            RoundedImage {
                id: picture
                objectName: "picture"
                anchors.fill: parent
                radius: 12
            }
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
            verify(!Qt.colorEqual(sort.background.color, "#5B8DEF"), "a disabled Sort should grey out")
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

        // The header's picture and where its logo square lies in it.
        function grabLogo(header) {
            const logo = findChild(header, "logo")
            verify(logo)
            const corner = logo.mapToItem(header, 0, 0)
            return { picture: grabImage(header), x: Math.round(corner.x), y: Math.round(corner.y) }
        }

        function test_header() {
            compare(find("appTitle").text, "Varnel")
            compare(find("appSubtitle").text, "Automate your folder sorting")
            const header = find("appHeader")
            verify(header.logoLoaded, "the packaged logo did not load")
            verify(find("logoImage").visible)
            verify(!find("logoFallback").visible)

            // Drawn from the first frame on, with its corners cut round.
            const shot = grabLogo(header)
            verify(Qt.colorEqual(shot.picture.pixel(shot.x + 1, shot.y + 1), "#FFFFFF"), "the corner is not rounded")
            verify(Qt.colorEqual(shot.picture.pixel(shot.x + 46, shot.y + 46), "#FFFFFF"), "the corner is not rounded")
            verify(!Qt.colorEqual(shot.picture.pixel(shot.x + 24, shot.y + 2), "#FFFFFF"), "no logo at its top edge")
            verify(!Qt.colorEqual(shot.picture.pixel(shot.x + 2, shot.y + 24), "#FFFFFF"), "no logo at its left edge")
        }

        function test_logoCornersAreCutRound() {
            const path = TestSupport.screenshotFolder + "/opaque_square.png"
            let saved = false
            redSquare.grabToImage(result => { saved = result.saveToFile(path) })
            tryVerify(() => saved, waitLimit, "could not save the square")

            const shown = createTemporaryObject(roundedPicture, root, { source: "file://" + path })
            verify(findChild(shown, "picture").loaded, "the saved square did not load")
            waitForFrame(shown)
            const picture = grabImage(shown)
            verify(Qt.colorEqual(picture.pixel(1, 1), "#FFFFFF"), "top left corner not cut")
            verify(Qt.colorEqual(picture.pixel(46, 46), "#FFFFFF"), "bottom right corner not cut")
            verify(Qt.colorEqual(picture.pixel(24, 1), "#FF0000"), "top edge cut")
            verify(Qt.colorEqual(picture.pixel(24, 24), "#FF0000"), "middle missing")
        }

        function test_headerWithoutItsLogo() {
            const header = createTemporaryObject(headerWithoutLogo, root)
            verify(!header.logoLoaded)
            verify(findChild(header, "logoFallback").visible)
            verify(!findChild(header, "logoImage").visible)
            waitForFrame(header)

            // A rounded tile shading from blue at the top left to pink at the
            // bottom right, with the white sparkles in its middle.
            const shot = grabLogo(header)
            const pixel = (dx, dy) => shot.picture.pixel(shot.x + dx, shot.y + dy)
            verify(Qt.colorEqual(pixel(1, 1), "#FFFFFF"), "the corner is not rounded")
            const topLeft = pixel(6, 6)
            const bottomRight = pixel(42, 42)
            verify(topLeft.b > 0.8 && topLeft.r < 0.5, "top left is " + topLeft)
            verify(bottomRight.r > 0.8 && bottomRight.g < 0.7, "bottom right is " + bottomRight)
            const middle = findAll(findChild(header, "logoFallback"), "")
                .find(item => item.text === "auto_awesome")
            verify(middle, "no sparkles icon")
            compare(middle.font.pixelSize, 28)
            verify(Qt.colorEqual(middle.color, "#FFFFFF"))
        }
    }
}
