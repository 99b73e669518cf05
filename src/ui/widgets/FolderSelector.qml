import QtQuick
import QtQuick.Layouts
import Varnel

// Shows the chosen folder and offers Browse, which asks the screen to pick one.
Card {
    id: selector
    signal selectFolder()
    // Gives Browse the keyboard, as the window opens.
    function focusBrowse() { browseButton.forceActiveFocus() }
    // Again, if it still has it: so that a screen reader is told.
    function refocusBrowse() {
        if (!browseButton.activeFocus)
            return
        browseButton.focus = false
        browseButton.forceActiveFocus()
    }
    // A folder is being dragged over the window: the selector shows that it
    // will take it.
    property bool dropHighlighted: false

    padding: 20
    border.width: dropHighlighted ? 2 : style.borderWidth
    border.color: dropHighlighted ? AppTheme.accent : style.borderColor

    RowLayout {
        spacing: 8
        MaterialIcon {
            name: "folder_open"
            size: 20
            color: AppTheme.grey700
        }
        Text {
            text: "Select Folder"
            Accessible.role: Accessible.Heading
            Accessible.name: text
            color: AppTheme.heading
            font.pixelSize: 16
            font.weight: 600
        }
    }

    Item { implicitHeight: 16 }

    RowLayout {
        Layout.fillWidth: true
        spacing: 12

        // Only shows the path: the folder is chosen with Browse.
        Rectangle {
            objectName: "pathBox"
            Layout.fillWidth: true
            Layout.fillHeight: true
            implicitHeight: pathRow.implicitHeight + 28
            color: selector.dropHighlighted ? AppTheme.withOpacity(AppTheme.accent, 0.1) : AppTheme.grey50
            border.width: 1
            border.color: selector.dropHighlighted ? AppTheme.accent : AppTheme.grey300
            radius: 12

            RowLayout {
                id: pathRow
                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: 16
                spacing: 12

                MaterialIcon {
                    name: "folder"
                    size: 20
                    color: selector.dropHighlighted ? AppTheme.accent : AppTheme.grey600
                }
                Text {
                    objectName: "pathText"
                    Layout.fillWidth: true
                    text: SortingProvider.hasSelectedFolder ? SortingProvider.selectedFolder : "/path/to/your/folder"
                    color: SortingProvider.hasSelectedFolder ? AppTheme.heading : AppTheme.grey500
                    font.pixelSize: 14
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    textFormat: Text.PlainText

                    // The grey placeholder is no folder: the reader says so.
                    Accessible.role: Accessible.StaticText
                    Accessible.name: "Select Folder: " + (SortingProvider.hasSelectedFolder ? text : "No folder chosen")
                    Accessible.description: SortingProvider.hasSelectedFolder ? text : ""

                    HoverHandler { id: pathHover }
                    OverflowToolTip {
                        target: parent
                        shown: pathHover.hovered
                    }
                }
            }
        }

        // Always enabled, also while a scan, sort or unsort runs.
        RaisedButton {
            id: browseButton
            objectName: "browseButton"
            text: "Browse"
            leftPadding: 24
            rightPadding: 24
            topPadding: 14
            bottomPadding: 14
            Accessible.description: SortingProvider.hasSelectedFolder ? "Select Folder: " + SortingProvider.selectedFolder
                                                                      : "Select Folder"
            onClicked: selector.selectFolder()
        }
    }
}
