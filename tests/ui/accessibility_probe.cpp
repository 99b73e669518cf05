#include "accessibility_probe.h"

#include <QAccessible>
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
#include <QAccessibleAnnouncementEvent>
#endif
#include <QMetaEnum>
#include <QPointer>
#include <QWindow>
#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <functional>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

struct RecordedEvent {
    QPointer<QObject> object;
    QVariantMap event;
};

std::vector<RecordedEvent> &recorded()
{
    static std::vector<RecordedEvent> events;
    return events;
}

QString eventName(QAccessible::Event type)
{
    switch (type) {
    case QAccessible::NameChanged: return u"NameChanged"_s;
    case QAccessible::DescriptionChanged: return u"DescriptionChanged"_s;
    case QAccessible::ValueChanged: return u"ValueChanged"_s;
    case QAccessible::StateChanged: return u"StateChanged"_s;
    case QAccessible::Focus: return u"Focus"_s;
    case QAccessible::ObjectShow: return u"ObjectShow"_s;
    case QAccessible::ObjectHide: return u"ObjectHide"_s;
    default: return {};
    }
}

void record(QAccessibleEvent *event)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    if (event->type() == QAccessible::Announcement) {
        const auto *announcement = static_cast<QAccessibleAnnouncementEvent *>(event);
        const bool assertive = announcement->politeness() == QAccessible::AnnouncementPoliteness::Assertive;
        recorded().push_back({event->object(), {{u"type"_s, u"Announcement"_s},
                                                {u"name"_s, announcement->message()},
                                                {u"politeness"_s, assertive ? u"assertive"_s : u"polite"_s}}});
        return;
    }
#endif
    const QString type = eventName(event->type());
    if (type.isEmpty())
        return;
    QAccessibleInterface *element = event->accessibleInterface();
    QVariantMap entry{{u"type"_s, type}};
    if (element) {
        entry.insert(u"name"_s, element->text(QAccessible::Name));
        entry.insert(u"description"_s, element->text(QAccessible::Description));
    }
    recorded().push_back({event->object(), entry});
}

QVariantMap describeInterface(QAccessibleInterface *element)
{
    if (!element || !element->isValid())
        return {};
    const QAccessible::State state = element->state();
    const QAccessible::Role role = element->role();
    return {
        {u"name"_s, element->text(QAccessible::Name)},
        {u"description"_s, element->text(QAccessible::Description)},
        {u"value"_s, element->text(QAccessible::Value)},
        {u"role"_s, int(role)},
        {u"roleName"_s, QString::fromLatin1(QMetaEnum::fromType<QAccessible::Role>().valueToKey(role))},
        {u"focusable"_s, bool(state.focusable)},
        {u"focused"_s, bool(state.focused)},
        {u"checkable"_s, bool(state.checkable)},
        {u"checked"_s, bool(state.checked)},
        {u"disabled"_s, bool(state.disabled)},
        {u"expandable"_s, bool(state.expandable)},
        {u"expanded"_s, bool(state.expanded)},
        {u"collapsed"_s, bool(state.collapsed)},
        {u"selected"_s, bool(state.selected)},
        {u"invisible"_s, bool(state.invisible)},
        {u"childCount"_s, element->childCount()},
    };
}

void collect(QAccessibleInterface *element, int role, QVariantList &found)
{
    for (int i = 0; i < element->childCount(); ++i) {
        QAccessibleInterface *child = element->child(i);
        if (!child || !child->isValid())
            continue;
        if (int(child->role()) == role)
            found.append(describeInterface(child));
        collect(child, role, found);
    }
}

} // namespace

AccessibilityProbe::AccessibilityProbe(QObject *parent)
    : QObject(parent)
{
}

AccessibilityProbe::~AccessibilityProbe()
{
    stopRecording();
}

void AccessibilityProbe::activate()
{
    if (QPlatformAccessibility *platform = QGuiApplicationPrivate::platformIntegration()->accessibility())
        platform->setActive(true);
    else
        qFatal("this platform has no accessibility support");
}

QVariantMap AccessibilityProbe::describe(QObject *item) const
{
    return item ? describeInterface(QAccessible::queryAccessibleInterface(item)) : QVariantMap();
}

QVariantList AccessibilityProbe::children(QObject *item) const
{
    QVariantList result;
    QAccessibleInterface *element = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
    if (!element)
        return result;
    for (int i = 0; i < element->childCount(); ++i)
        result.append(describeInterface(element->child(i)));
    return result;
}

QVariantList AccessibilityProbe::findInWindow(QObject *window, int role) const
{
    QVariantList found;
    if (QAccessibleInterface *root = qobject_cast<QWindow *>(window) ? QAccessible::queryAccessibleInterface(window)
                                                                      : nullptr)
        collect(root, role, found);
    return found;
}

void AccessibilityProbe::startRecording()
{
    recorded().clear();
    QAccessible::installUpdateHandler(&record);
}

void AccessibilityProbe::stopRecording()
{
    QAccessible::installUpdateHandler(nullptr);
}

QVariantList AccessibilityProbe::eventsOf(QObject *item) const
{
    QVariantList events;
    for (const RecordedEvent &entry : recorded()) {
        if (entry.object && entry.object == item)
            events.append(entry.event);
    }
    return events;
}
