import QtQuick
import QtQuick.Layouts
import Varnel

// One planned move: the category tile, the file's name, its category and size.
Rectangle {
    id: row
    required property string fileName
    required property string formattedSize
    required property string categoryName
    required property string categoryIcon
    required property color categoryColor
    // The row is the one in hand while the list has keyboard focus.
    property bool showFocus: false

    objectName: "plannedMoveRow"
    // Read out once, as one item; the name holds the whole file name, also
    // when the row cuts it short.
    Accessible.role: Accessible.ListItem
    Accessible.name: "Moving " + fileName + " to " + categoryName + ", " + formattedSize
    color: AppTheme.grey50
    border.width: 1
    border.color: AppTheme.grey200
    radius: 12
    implicitHeight: content.implicitHeight + 32

    FocusRing {
        visible: row.showFocus
        parentRadius: row.radius
    }

    RowLayout {
        id: content
        anchors.fill: parent
        anchors.margins: 16
        spacing: 16

        Rectangle {
            objectName: "categoryTile"
            implicitWidth: 44
            implicitHeight: 44
            radius: 10
            color: AppTheme.withOpacity(row.categoryColor, 0.1)
            MaterialIcon {
                anchors.centerIn: parent
                name: row.categoryIcon
                size: 24
                color: row.categoryColor
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 4

            RowLayout {
                Layout.fillWidth: true
                spacing: 0
                Text {
                    text: "Moving: "
                    color: AppTheme.mutedLabel
                    font.pixelSize: 14
                }
                Text {
                    objectName: "fileName"
                    Layout.fillWidth: true
                    text: row.fileName
                    color: AppTheme.heading
                    font.pixelSize: 14
                    font.weight: 600
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    textFormat: Text.PlainText

                    HoverHandler { id: nameHover }
                    OverflowToolTip {
                        target: parent
                        shown: nameHover.hovered
                    }
                }
            }

            RowLayout {
                spacing: 0
                MaterialIcon {
                    name: "arrow_forward"
                    size: 14
                    color: row.categoryColor
                }
                Item { implicitWidth: 6 }
                Text {
                    objectName: "categoryName"
                    text: row.categoryName
                    color: row.categoryColor
                    font.pixelSize: 13
                    font.weight: 600
                }
                Item { implicitWidth: 12 }
                Text {
                    objectName: "fileSize"
                    text: row.formattedSize
                    color: AppTheme.grey600
                    font.pixelSize: 12
                }
            }
        }
    }
}
