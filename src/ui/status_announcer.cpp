#include "status_announcer.h"

#include <QAccessible>
#include <QtGlobal>

void StatusAnnouncer::setSource(QObject *source)
{
    if (m_source == source)
        return;
    m_source = source;
    Q_EMIT sourceChanged();
}

void StatusAnnouncer::setMessage(const QString &message)
{
    if (m_message == message)
        return;
    // The first message is the one the window opens with, not news.
    const bool isNews = !m_message.isEmpty();
    m_message = message;
    Q_EMIT messageChanged();
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    if (isNews && m_source && QAccessible::isActive()) {
        QAccessibleAnnouncementEvent announcement(m_source.data(), message);
        QAccessible::updateAccessibility(&announcement);
    }
#else
    Q_UNUSED(isNews)
#endif
}
