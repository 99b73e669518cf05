/*
 * Both setters ignore an unchanged value, and otherwise signal the change before a focus event
 * goes out for an active target.
 */
#include "reader_focus.h"

#include <QAccessible>

void ReaderFocus::setTarget(QObject *target)
{
    if (m_target == target)
        return;
    m_target = target;
    Q_EMIT targetChanged();
    if (m_active)
        tell();
}

void ReaderFocus::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    Q_EMIT activeChanged();
    if (m_active)
        tell();
}

void ReaderFocus::tell()
{
    // The QPointer reads null once the target is destroyed.
    if (!m_target || !QAccessible::isActive())
        return;
    QAccessibleEvent focus(m_target.data(), QAccessible::Focus);
    QAccessible::updateAccessibility(&focus);
}
