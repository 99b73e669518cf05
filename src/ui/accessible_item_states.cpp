#include "accessible_item_states.h"

#include <QAccessible>
#include <QMetaMethod>
#include <QQuickItem>
#include <QtQuick/private/qaccessiblequickitem_p.h>
#include <QtQuick/private/qquickitem_p.h>

namespace {

bool isDropDown(const QObject *object)
{
    return object->inherits("QQuickComboBox");
}

QObject *dropDownList(const QObject *dropDown)
{
    return dropDown->property("popup").value<QObject *>();
}

void sendStateChange(QObject *object, void (*mark)(QAccessible::State &))
{
    if (!QAccessible::isActive())
        return;
    QAccessible::State changed;
    mark(changed);
    QAccessibleStateChangeEvent event(object, changed);
    QAccessible::updateAccessibility(&event);
}

// Passes a change of the item's enabling, or of its list's visibility, on
// to the screen reader. Lives as long as the item.
class StateRelay : public QObject
{
    Q_OBJECT

public:
    explicit StateRelay(QQuickItem *item)
        : QObject(item)
        , m_item(item)
    {
        connect(item, &QQuickItem::enabledChanged, this, &StateRelay::enabledChanged);
        if (isDropDown(item)) {
            if (QObject *list = dropDownList(item)) {
                const int signal = list->metaObject()->indexOfSignal("visibleChanged()");
                const int slot = metaObject()->indexOfSlot("expandedChanged()");
                if (signal >= 0 && slot >= 0)
                    connect(list, list->metaObject()->method(signal), this, metaObject()->method(slot));
            }
        }
    }

public Q_SLOTS:
    void enabledChanged()
    {
        sendStateChange(m_item, [](QAccessible::State &state) { state.disabled = true; });
    }
    void expandedChanged()
    {
        sendStateChange(m_item, [](QAccessible::State &state) {
            state.expanded = true;
            state.collapsed = true;
        });
    }

private:
    QQuickItem *m_item;
};

class ItemWithStates : public QAccessibleQuickItem
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    , public QAccessibleAttributesInterface
#endif
{
public:
    explicit ItemWithStates(QQuickItem *item)
        : QAccessibleQuickItem(item)
    {
        new StateRelay(item);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleQuickItem::state();
        if (!item()->isEnabled())
            state.disabled = true;
        if (isDropDown(item())) {
            const QObject *list = dropDownList(item());
            const bool open = list && list->property("visible").toBool();
            state.expandable = true;
            state.expanded = open;
            state.collapsed = !open;
        }
        return state;
    }

    // A popup that holds nothing but a list (a drop-down's) is no dialog:
    // readers are to meet the list itself.
    QAccessible::Role role() const override
    {
        const QAccessible::Role role = QAccessibleQuickItem::role();
        if (role == QAccessible::Dialog && item()->inherits("QQuickPopupItem") && childCount() == 1) {
            if (QAccessibleInterface *only = child(0); only && only->role() == QAccessible::List)
                return QAccessible::Pane;
        }
        return role;
    }

#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    // A list tells its length, and each of its rows its place ("3 of 20"):
    // Orca 48 otherwise counts only the rows in view, whereas a list that
    // scrolls keeps the others clipped out of sight.
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::AttributesInterface
            && (role() == QAccessible::ListItem || role() == QAccessible::List))
            return static_cast<QAccessibleAttributesInterface *>(this);
        return QAccessibleQuickItem::interface_cast(type);
    }

    QList<QAccessible::Attribute> attributeKeys() const override { return {QAccessible::Attribute::Custom}; }

    QVariant attributeValue(QAccessible::Attribute key) const override
    {
        if (key != QAccessible::Attribute::Custom)
            return {};
        const bool isList = role() == QAccessible::List;
        const QAccessibleInterface *list = isList ? this : parent();
        if (!list)
            return {};
        int place = 0;
        int rows = 0;
        for (int i = 0; i < list->childCount(); ++i) {
            const QAccessibleInterface *row = list->child(i);
            if (!row || row->role() != QAccessible::ListItem)
                continue;
            ++rows;
            if (row->object() == object())
                place = rows;
        }
        QHash<QString, QString> attributes{{QStringLiteral("setsize"), QString::number(rows)}};
        if (!isList) {
            if (place == 0)
                return {};
            attributes.insert(QStringLiteral("posinset"), QString::number(place));
        }
        return QVariant::fromValue(attributes);
    }
#endif
};

QAccessibleInterface *itemWithStates(const QString &className, QObject *object)
{
    // Asked for the most derived class first: the item's own class name.
    if (!object || !object->isQuickItemType() || className != QLatin1String(object->metaObject()->className()))
        return nullptr;
    // Pages keep the interface of their own; popups (which are pages) take
    // this one, for the role of a drop-down's list.
    if (object->inherits("QQuickPage") && !object->inherits("QQuickPopupItem"))
        return nullptr;
    auto *item = static_cast<QQuickItem *>(object);
    if (!QQuickItemPrivate::get(item)->isAccessible)
        return nullptr;
    return new ItemWithStates(item);
}

} // namespace

void installAccessibleItemStates()
{
    QAccessible::installFactory(&itemWithStates);
}

#include "accessible_item_states.moc"
