/*
 * Main program of the QML tests, with VarnelPlugin linked in statically.
 */
#include "varnel_test_setup.h"

#include <QtQml/QQmlExtensionPlugin>
#include <QtQuickTest>

Q_IMPORT_QML_PLUGIN(VarnelPlugin)

QUICK_TEST_MAIN_WITH_SETUP(tst_ui, VarnelTestSetup)
