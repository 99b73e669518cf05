pragma Singleton
import QtQuick

// The application's two themes and the colours its sections use besides
// them. Each theme is one object for the life of the process: every read of
// lightTheme (or darkTheme) gives the same object.
QtObject {
    // Text and accents.
    readonly property color heading: "#2C3E50"     // headings and main text
    readonly property color mutedLabel: "#7F8C8D"
    readonly property color accent: "#5B8DEF"       // the primary colour
    readonly property color success: "#27AE60"
    readonly property color white: "#FFFFFF"

    // The Material grey swatch, by shade.
    readonly property color grey50: "#FAFAFA"
    readonly property color grey200: "#EEEEEE"
    readonly property color grey300: "#E0E0E0"
    readonly property color grey400: "#BDBDBD"
    readonly property color grey500: "#9E9E9E"
    readonly property color grey600: "#757575"
    readonly property color grey700: "#616161"
    readonly property color grey800: "#424242"

    // The bundled icon font; icons are written as their ligature names.
    readonly property string iconFontFamily: "Material Icons"

    // How long a change of theme takes to fade in.
    readonly property int themeChangeDuration: 200

    // Colour with the given opacity, for tinted fills ("accent at 10%").
    function withOpacity(base, opacity) {
        return Qt.rgba(base.r, base.g, base.b, opacity)
    }

    readonly property QtObject lightTheme: QtObject {
        readonly property bool isDark: false
        readonly property QtObject colorScheme: QtObject {
            readonly property string brightness: "light"
            readonly property color primary: "#5B8DEF"
            readonly property color contentOnPrimary: "#FFFFFF"
            readonly property color secondary: "#E85D75"
            readonly property color contentOnSecondary: "#000000"
            readonly property color error: "#B00020"
            readonly property color contentOnError: "#FFFFFF"
            readonly property color surface: "#FFFFFF"
            readonly property color contentOnSurface: "#000000"
            readonly property color background: "#F8F9FA"
            readonly property color contentOnBackground: "#000000"
        }
        readonly property color screenBackground: "#F8F9FA"
        readonly property QtObject raisedButton: QtObject {
            readonly property int horizontalPadding: 32
            readonly property int verticalPadding: 16
            readonly property color background: "#5B8DEF"
            readonly property color foreground: "#FFFFFF"
            // A disabled button greys out: the on-surface colour at 12% behind, 38% in front.
            readonly property color disabledBackground: "#1F000000"
            readonly property color disabledForeground: "#61000000"
            readonly property int radius: 12
            readonly property int elevation: 0
            readonly property int fontSize: 16
            readonly property int fontWeight: 600
        }
        readonly property QtObject card: QtObject {
            readonly property color color: "#FFFFFF"
            readonly property int elevation: 0
            readonly property int radius: 16
            readonly property int borderWidth: 1
            readonly property color borderColor: "#EEEEEE"
        }
        readonly property QtObject inputField: QtObject {
            readonly property bool filled: true
            readonly property color fill: "#FFFFFF"
            readonly property int padding: 16
            readonly property int radius: 12
            readonly property int borderWidth: 1
            readonly property color borderColor: "#E0E0E0"
            readonly property int focusedBorderWidth: 2
            readonly property color focusedBorderColor: "#5B8DEF"
        }
        readonly property QtObject appBar: QtObject {
            readonly property color background: "#FFFFFF"
            readonly property int elevation: 0
            readonly property bool centerTitle: true
            readonly property color titleColor: "#2C3E50"
            readonly property int titleFontSize: 20
            readonly property int titleFontWeight: 600
            readonly property color iconColor: "#2C3E50"
        }
    }

    readonly property QtObject darkTheme: QtObject {
        readonly property bool isDark: true
        readonly property QtObject colorScheme: QtObject {
            readonly property string brightness: "dark"
            readonly property color primary: "#5B8DEF"
            readonly property color contentOnPrimary: "#000000"
            readonly property color secondary: "#E85D75"
            readonly property color contentOnSecondary: "#000000"
            readonly property color error: "#CF6679"
            readonly property color contentOnError: "#000000"
            readonly property color surface: "#1E1E1E"
            readonly property color contentOnSurface: "#FFFFFF"
            readonly property color background: "#121212"
            readonly property color contentOnBackground: "#FFFFFF"
        }
        readonly property color screenBackground: "#121212"
        // The dark theme keeps the toolkit's own buttons, cards, fields and bars.
        readonly property QtObject raisedButton: null
        readonly property QtObject card: null
        readonly property QtObject inputField: null
        readonly property QtObject appBar: null
    }
}
