import QtQuick
import Varnel

// The band at the top of the window: logo, name and tagline. It never changes.
Rectangle {
    id: header
    // The packaged logo; the drawn tile stands in when it cannot be loaded.
    property url logoSource: "qrc:/assets/images/logo.png"
    readonly property bool logoLoaded: logoImage.status === Image.Ready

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

                // Tells whether the logo can be loaded; the canvas draws it.
                Image {
                    id: logoImage
                    visible: false
                    source: header.logoSource
                    sourceSize: Qt.size(96, 96)
                }

                // The logo with its corners clipped round.
                Canvas {
                    id: logoCanvas
                    objectName: "logoImage"
                    anchors.fill: parent
                    visible: header.logoLoaded
                    Component.onCompleted: loadImage(header.logoSource)
                    onImageLoaded: requestPaint()
                    onPaint: {
                        const ctx = getContext("2d")
                        ctx.reset()
                        if (!isImageLoaded(header.logoSource))
                            return
                        ctx.beginPath()
                        ctx.roundedRect(0, 0, width, height, 12, 12)
                        ctx.clip()
                        ctx.drawImage(header.logoSource, 0, 0, width, height)
                    }
                }

                Canvas {
                    id: fallbackTile
                    objectName: "logoFallback"
                    anchors.fill: parent
                    visible: !header.logoLoaded
                    onPaint: {
                        const ctx = getContext("2d")
                        ctx.reset()
                        const fill = ctx.createLinearGradient(0, 0, width, height)
                        fill.addColorStop(0, "#667EEA")
                        fill.addColorStop(0.5, "#764BA2")
                        fill.addColorStop(1, "#F093FB")
                        ctx.fillStyle = fill
                        ctx.beginPath()
                        ctx.roundedRect(0, 0, width, height, 12, 12)
                        ctx.fill()
                    }
                    onAvailableChanged: requestPaint()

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
