#include "ui/app_setup.h"
#include "ui/bring_to_front.h"
#include "ui/single_instance.h"
#include "ui/startup_registration.h"
#include "ui/window_placement.h"

#ifdef Q_OS_WIN
#include <QGuiApplication>
#else
#include <QApplication>
#endif
#include <QDebug>
#include <QIcon>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QUrl>
#include <QWindow>
#include <QtQml/QQmlExtensionPlugin>

#include <memory>

Q_IMPORT_QML_PLUGIN(VarnelPlugin)

using namespace Qt::StringLiterals;

int main(int argc, char *argv[])
{
#ifdef Q_OS_WIN
    // The folder dialog is the platform's own: no widgets.
    QGuiApplication app(argc, argv);
#else
    // QApplication rather than QGuiApplication: the folder dialog is a widget
    // where the desktop has no native one.
    QApplication app(argc, argv);
#endif

    // One Varnel at a time: a second start shows the running window and ends.
    SingleInstance instance(u"Varnel"_s);
    if (!instance.claim())
        return 0;

    // The platform services, each registered on its own before first use.
    registerPlatformServices();

    configureApplication();
    QGuiApplication::setWindowIcon(QIcon(u":/assets/images/logo.png"_s));
    // Ties the window to its desktop entry (named after the app's id), where
    // the desktop finds its name and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral(VARNEL_APP_ID));

    QQmlApplicationEngine engine;
    addVarnelImportPath(engine);
    // The window is made first and shown once it fits the screen it opens on.
    QQmlComponent component(&engine, QUrl(u"qrc:/Varnel/VarnelApp.qml"_s));
    const std::unique_ptr<QObject> root(component.beginCreate(engine.rootContext()));
    auto *window = qobject_cast<QWindow *>(root.get());
    if (!window) {
        qWarning().noquote() << component.errorString();
        return 1;
    }
    fitToScreen(*window);
    component.completeCreate();
    QObject::connect(&instance, &SingleInstance::showRequested, window, [window] { bringToFront(*window); });
    return app.exec();
}
