import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Varnel

// The application window: light theme always, en-US, the home screen.
ApplicationWindow {
    id: app
    readonly property QtObject theme: AppTheme.lightTheme

    title: "Varnel"
    width: 900
    height: 820
    minimumWidth: 520
    minimumHeight: 560
    visible: true
    locale: Qt.locale("en_US")

    // The system's dark mode is ignored: the light theme is always in force.
    Material.theme: theme.isDark ? Material.Dark : Material.Light
    Material.primary: theme.colorScheme.primary
    Material.accent: theme.colorScheme.primary
    Material.background: theme.screenBackground
    Material.foreground: theme.colorScheme.contentOnBackground

    color: theme.screenBackground
    Behavior on color {
        ColorAnimation { duration: AppTheme.themeChangeDuration; easing.type: Easing.Linear }
    }

    HomeScreen {
        objectName: "homeScreen"
        anchors.fill: parent
    }
}
