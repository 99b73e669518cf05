import QtQuick
import QtQuick.Controls
import Varnel

// The one screen: a fixed header, a scrolling column of sections and a fixed
// status bar, over a background that shades from white to grey.
Item {
    id: screen

    readonly property int columnMaxWidth: 700
    readonly property int contentMargin: 24

    // Asks for a folder and hands it to the holder. Cancelling changes
    // nothing; a failing dialog is not caught, and Browse stays usable.
    function _selectFolder() {
        const path = FolderPicker.pickFolder()
        if (path === undefined)
            return
        // The screen may have been taken off the window while the dialog was open.
        if (!screen.Window.window)
            return
        SortingProvider.setSelectedFolder(path)
    }

    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0; color: AppTheme.white }
            GradientStop { position: 1; color: AppTheme.grey50 }
        }
    }

    Flickable {
        id: content
        objectName: "contentArea"
        anchors.top: header.bottom
        anchors.bottom: statusBar.top
        anchors.left: parent.left
        anchors.right: parent.right
        contentWidth: width
        contentHeight: sections.height + 2 * screen.contentMargin
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: sections
            objectName: "sections"
            y: screen.contentMargin
            width: Math.max(0, Math.min(screen.columnMaxWidth, content.width - 2 * screen.contentMargin))
            x: (content.width - width) / 2
            spacing: 0

            FolderSelector {
                objectName: "folderSelector"
                width: parent.width
                onSelectFolder: screen._selectFolder()
            }
            Item { width: 1; height: 24 }
            OptionsSection {
                width: parent.width
            }
            Item { width: 1; height: 24 }
            ActionButtons {
                objectName: "actionButtons"
                width: parent.width
            }
            Item { width: 1; height: 32 }
            PreviewSection {
                objectName: "previewSection"
                width: parent.width
            }
        }
    }

    AppHeader {
        id: header
        objectName: "appHeader"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
    }

    StatusBar {
        id: statusBar
        objectName: "statusBar"
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: parent.right
    }
}
