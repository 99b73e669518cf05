#pragma once

#include "accessibility_probe.h"
#include "screen_test_support.h"

#include <QObject>

class QQmlEngine;

// Prepares every screen test: the application set up as the app does it, the
// Varnel module importable, and test doubles in place of the platform
// services. Each tst_*.qml file gets a new QML engine, so a new
// SortingProvider, a new FakeFolderPicker and a new, empty settings file.
//
// In QML, with `import Varnel`:
//   FolderPicker            the FakeFolderPicker of this engine
//   TestSupport             temporary folders and other help (screen_test_support.h)
//   Accessibility           the window as a screen reader sees it (accessibility_probe.h)
//
// Accessibility is switched on for every test, as with a screen reader running.
class VarnelTestSetup : public QObject
{
    Q_OBJECT

public:
    VarnelTestSetup();

public Q_SLOTS:
    void applicationAvailable();
    void qmlEngineAvailable(QQmlEngine *engine);

private:
    ScreenTestSupport m_support;
    AccessibilityProbe m_accessibility;
};
