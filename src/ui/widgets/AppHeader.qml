import QtQuick
import QtQuick.Shapes
import Varnel

// The band at the top of the window: logo, name and tagline. It never changes.
Rectangle {
    id: header
    // The packaged logo; the drawn tile stands in when it cannot be loaded.
    property url logoSource: "qrc:/assets/images/logo.png"
    readonly property bool logoLoaded: logoImage.loaded

    color: AppTheme.white
    implicitHeight: content.implicitHeight + 64

    Column {
        id: content
        anchors.centerIn: parent
        spacing: 8

        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 12

            Item {
                id: logo
                objectName: "logo"
                width: 48
                height: 48
                anchors.verticalCenter: parent.verticalCenter

                // The logo with its corners rounded off.
                RoundedImage {
                    id: logoImage
                    objectName: "logoImage"
                    anchors.fill: parent
                    source: header.logoSource
                    radius: 12
                    visible: loaded
                }

                // Stands in for a logo that cannot be loaded: a rounded tile
                // shading from the top-left to the bottom-right corner.
                Shape {
                    id: fallbackTile
                    objectName: "logoFallback"
                    anchors.fill: parent
                    visible: !header.logoLoaded
                    readonly property real cornerRadius: 12
                    // Smooth edges on the rounded corners.
                    layer.enabled: true
                    layer.samples: 4

                    ShapePath {
                        strokeWidth: -1
                        strokeColor: "transparent"
                        fillGradient: LinearGradient {
                            x1: 0; y1: 0
                            x2: fallbackTile.width; y2: fallbackTile.height
                            GradientStop { position: 0; color: "#667EEA" }
                            GradientStop { position: 0.5; color: "#764BA2" }
                            GradientStop { position: 1; color: "#F093FB" }
                        }
                        startX: fallbackTile.cornerRadius
                        startY: 0
                        PathLine { x: fallbackTile.width - fallbackTile.cornerRadius; y: 0 }
                        PathArc { x: fallbackTile.width; y: fallbackTile.cornerRadius; radiusX: fallbackTile.cornerRadius; radiusY: fallbackTile.cornerRadius }
                        PathLine { x: fallbackTile.width; y: fallbackTile.height - fallbackTile.cornerRadius }
                        PathArc { x: fallbackTile.width - fallbackTile.cornerRadius; y: fallbackTile.height; radiusX: fallbackTile.cornerRadius; radiusY: fallbackTile.cornerRadius }
                        PathLine { x: fallbackTile.cornerRadius; y: fallbackTile.height }
                        PathArc { x: 0; y: fallbackTile.height - fallbackTile.cornerRadius; radiusX: fallbackTile.cornerRadius; radiusY: fallbackTile.cornerRadius }
                        PathLine { x: 0; y: fallbackTile.cornerRadius }
                        PathArc { x: fallbackTile.cornerRadius; y: 0; radiusX: fallbackTile.cornerRadius; radiusY: fallbackTile.cornerRadius }
                    }

                    MaterialIcon {
                        anchors.centerIn: parent
                        name: "auto_awesome"
                        size: 28
                        color: AppTheme.white
                    }
                }
            }

            Text {
                objectName: "appTitle"
                anchors.verticalCenter: parent.verticalCenter
                text: "Varnel"
                Accessible.role: Accessible.Heading
                Accessible.name: text
                color: AppTheme.heading
                font.pixelSize: 32
                font.weight: 700
                font.letterSpacing: -0.5
            }
        }

        Text {
            objectName: "appSubtitle"
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(implicitWidth, header.width - 48)
            text: "Automate your folder sorting"
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            color: AppTheme.grey600
            font.pixelSize: 16
            font.weight: 400
            elide: Text.ElideRight
        }
    }

    // A soft shadow falls below the band, over whatever scrolls beneath it.
    Rectangle {
        anchors.top: parent.bottom
        width: parent.width
        height: 12
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.rgba(0, 0, 0, 0.035) }
            GradientStop { position: 0.4; color: Qt.rgba(0, 0, 0, 0.015) }
            GradientStop { position: 1; color: Qt.rgba(0, 0, 0, 0) }
        }
    }
}
