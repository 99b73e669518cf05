#pragma once

class QQmlEngine;

// What the window needs from the application object before any QML is
// loaded: the Material style, the bundled icon font, the locale, and the
// disabled and expanded states for screen readers.
void configureApplication();

// Lets `engine` find the Varnel module in the application's resources.
void addVarnelImportPath(QQmlEngine &engine);
