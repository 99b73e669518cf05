#include "app_setup.h"

#include "accessible_item_states.h"

#include <QFontDatabase>
#include <QLocale>
#include <QQmlEngine>
#include <QQuickStyle>

using namespace Qt::StringLiterals;

void configureApplication()
{
    QQuickStyle::setStyle(u"Material"_s);
    // Icons are drawn from this font by their ligature names ("folder_open").
    QFontDatabase::addApplicationFont(u":/assets/fonts/MaterialIcons-Regular.ttf"_s);
    // Every text is English; numbers and dates follow en-US whatever the system says.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    installAccessibleItemStates();
}

void addVarnelImportPath(QQmlEngine &engine)
{
    engine.addImportPath(u"qrc:/"_s);
}
