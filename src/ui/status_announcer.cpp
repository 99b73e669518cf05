#include "status_announcer.h"

#include <QAccessible>
#include <QRegularExpression>
#include <QtGlobal>

#include <algorithm>

namespace {
// A new message waits this long before it is told, so that a message replaced
// at once ("Folder selected", then "Scanning folder...") is told as one.
constexpr int settleMs = 150;
// Roughly how long a reader takes per character at its usual rate, and the
// bounds of the wait that follows a message.
constexpr int speakingMsPerCharacter = 70;
constexpr int shortestSpeakingMs = 800;
constexpr int longestSpeakingMs = 4000;
// Busy notices are told at most this often during a long run.
constexpr int busyNoticeIntervalMs = 5000;
// At most this many messages wait for their turn.
constexpr qsizetype maxWaiting = 3;
} // namespace

StatusAnnouncer::StatusAnnouncer(QObject *parent)
    : QObject(parent)
{
    m_turn.setSingleShot(true);
    connect(&m_turn, &QTimer::timeout, this, [this] {
        m_speaking = false;
        m_heldForInterval = false;
        tellNext();
    });
}

bool StatusAnnouncer::isBusyNotice(const QString &message)
{
    return message.contains(QLatin1String("..."));
}

bool StatusAnnouncer::isProgress(const QString &message)
{
    static const QRegularExpression progress(QStringLiteral("\\.\\.\\. \\d+/\\d+ files$"));
    return progress.match(message).hasMatch();
}

void StatusAnnouncer::setSource(QObject *source)
{
    if (m_source == source)
        return;
    m_source = source;
    Q_EMIT sourceChanged();
}

void StatusAnnouncer::setProvider(QObject *provider)
{
    if (m_provider == provider)
        return;
    if (m_provider)
        disconnect(m_provider, nullptr, this, nullptr);
    m_provider = provider;
    m_providerMessage = {};
    if (m_provider) {
        // Found once: the message is read at every notification, once per
        // sorted file.
        const QMetaObject *type = m_provider->metaObject();
        m_providerMessage = type->property(type->indexOfProperty("statusMessage"));
        // Every notification of the holder, not the view's once-a-frame one.
        connect(m_provider, SIGNAL(changed()), this, SLOT(readProviderMessage()));
        readProviderMessage();
    }
    Q_EMIT providerChanged();
}

void StatusAnnouncer::readProviderMessage()
{
    if (m_provider)
        setMessage(m_providerMessage.read(m_provider).toString());
}

void StatusAnnouncer::setMessage(const QString &message)
{
    if (m_hadFirstMessage && m_message == message)
        return;
    m_message = message;
    Q_EMIT messageChanged();
    // The first message is the one the window opens with, not news.
    if (!m_hadFirstMessage) {
        m_hadFirstMessage = true;
        return;
    }
    // A busy notice that a newer message replaces before its turn is old news.
    m_waiting.erase(std::remove_if(m_waiting.begin(), m_waiting.end(), &StatusAnnouncer::isBusyNotice),
                    m_waiting.end());
    m_waiting.append(message);
    // Results that come faster than they can be spoken: the oldest are
    // dropped, so that what is told is still news.
    while (m_waiting.size() > maxWaiting)
        m_waiting.removeFirst();
    // Not while a message is being spoken; and a result does not wait for
    // the interval that held back progress.
    if (!m_speaking && (!m_turn.isActive() || (m_heldForInterval && !isProgress(message)))) {
        m_heldForInterval = false;
        m_turn.start(settleMs);
    }
}

void StatusAnnouncer::tellNext()
{
    if (m_waiting.isEmpty())
        return;
    const QString next = m_waiting.constFirst();
    // Progress again so soon: only the latest report is kept, and it is told
    // when the interval is over, if no result has replaced it by then.
    if (isProgress(next) && m_sinceBusyNotice.isValid() && m_sinceBusyNotice.elapsed() < busyNoticeIntervalMs) {
        m_heldForInterval = true;
        m_turn.start(int(busyNoticeIntervalMs - m_sinceBusyNotice.elapsed()));
        return;
    }
    m_waiting.removeFirst();
    if (isBusyNotice(next))
        m_sinceBusyNotice.start();
    tell(next);
    m_speaking = true;
    m_turn.start(std::clamp(int(next.size()) * speakingMsPerCharacter, shortestSpeakingMs, longestSpeakingMs));
}

void StatusAnnouncer::tell(const QString &text)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    if (m_source && QAccessible::isActive()) {
        QAccessibleAnnouncementEvent announcement(m_source.data(), text);
        announcement.setPoliteness(QAccessible::AnnouncementPoliteness::Polite);
        QAccessible::updateAccessibility(&announcement);
    }
#else
    // The next notification object is read out when it becomes visible:
    // hidden first, given the new text, then shown.
    const int slot = (m_lastSlot + 1) % slotCount();
    m_lastSlot = slot;
    m_slotsShown[slot] = false;
    Q_EMIT slotsChanged();
    m_slotTexts[slot] = text;
    Q_EMIT slotsChanged();
    m_slotsShown[slot] = true;
    Q_EMIT slotsChanged();
#endif
    Q_EMIT announced(text);
}

QVariantList StatusAnnouncer::slotsShown() const
{
    QVariantList shown;
    for (bool one : m_slotsShown)
        shown.append(one);
    return shown;
}
