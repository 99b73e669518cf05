import QtQuick
import QtQuick.Layouts
import Varnel

// A card in the theme's looks: white, rounded, with a thin outline and no
// shadow. Its children are laid out in one column inside `padding`.
Rectangle {
    id: card
    property real padding: 0
    default property alias content: body.data
    readonly property QtObject style: AppTheme.lightTheme.card

    color: style.color
    radius: style.radius
    border.width: style.borderWidth
    border.color: style.borderColor
    implicitHeight: body.implicitHeight + 2 * padding

    ColumnLayout {
        id: body
        x: card.padding
        y: card.padding
        width: card.width - 2 * card.padding
        spacing: 0
    }
}
