#include "status_announcer.h"

#include <QAccessible>
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
#include <QAccessibleAnnouncementEvent>
#endif
#include <QRegularExpression>
#include <QtGlobal>

#include <algorithm>

using namespace std::chrono_literals;

namespace {
// A new message waits this long before it is told, so that a message replaced
// at once ("Folder selected", then "Scanning folder...") is told as one.
constexpr auto settle = 150ms;
// Roughly how long a reader takes per character at its usual rate, and the
// bounds of the wait that follows a message.
constexpr auto speakingPerCharacter = 70ms;
constexpr auto shortestSpeaking = 800ms;
constexpr auto longestSpeaking = 4000ms;
// Busy notices are told at most this often during a long run.
constexpr auto busyNoticeInterval = 5000ms;
// At most this many messages wait for their turn.
constexpr qsizetype maxWaiting = 3;

const char *const busyFlagNames[] = {"isScanning", "isSorting", "isUnsorting"};
} // namespace

StatusAnnouncer::StatusAnnouncer(QObject *parent)
    : StatusAnnouncer(eventLoopAnnouncerTimer(), parent)
{
}

StatusAnnouncer::StatusAnnouncer(std::unique_ptr<AnnouncerTimer> timer, QObject *parent)
    : QObject(parent)
    , m_turn(std::move(timer))
{
    m_turn->setOnTimeout([this] { turnEnded(); });
}

StatusAnnouncer::Kind StatusAnnouncer::kindOfText(const QString &message)
{
    static const QRegularExpression progress(QStringLiteral("\\.\\.\\. \\d+/\\d+ files$"));
    if (progress.match(message).hasMatch())
        return Kind::progress;
    return message.contains(QLatin1String("...")) ? Kind::busyNotice : Kind::result;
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
    m_providerBusyFlags.clear();
    m_providerWasBusy = false;
    if (m_provider) {
        const QMetaObject *type = m_provider->metaObject();
        m_providerMessage = type->property(type->indexOfProperty("statusMessage"));
        for (const char *name : busyFlagNames)
            m_providerBusyFlags.append(type->property(type->indexOfProperty(name)));
        // Every notification of the holder, not the view's once-a-frame one.
        connect(m_provider, SIGNAL(changed()), this, SLOT(readProviderMessage()));
        readProviderMessage();
    }
    Q_EMIT providerChanged();
}

void StatusAnnouncer::readProviderMessage()
{
    if (!m_provider)
        return;
    const QString message = m_providerMessage.read(m_provider).toString();
    const bool busy = std::any_of(m_providerBusyFlags.cbegin(), m_providerBusyFlags.cend(),
                                  [this](const QMetaProperty &flag) { return flag.read(m_provider).toBool(); });
    // The run's first message says what is under way; the later ones while
    // it goes on are its progress.
    const Kind kind = !busy ? Kind::result : m_providerWasBusy ? Kind::progress : Kind::busyNotice;
    if (m_hadFirstMessage && message == m_message)
        return;
    m_providerWasBusy = busy;
    takeMessage(message, kind);
}

void StatusAnnouncer::setMessage(const QString &message)
{
    if (m_hadFirstMessage && m_message == message)
        return;
    takeMessage(message, kindOfText(message));
}

void StatusAnnouncer::takeMessage(const QString &message, Kind kind)
{
    m_message = message;
    Q_EMIT messageChanged();
    // The first message is the one the window opens with, not news.
    if (!m_hadFirstMessage) {
        m_hadFirstMessage = true;
        return;
    }
    // A busy notice that a newer message replaces before its turn is old news.
    m_waiting.removeIf([](const Waiting &waiting) { return waiting.kind != Kind::result; });
    m_waiting.append({message, kind});
    // Results that come faster than they can be spoken: the oldest are
    // dropped, so that what is told is still news.
    while (m_waiting.size() > maxWaiting)
        m_waiting.removeFirst();
    // Not while a message is being spoken; and a result does not wait for
    // the interval that held back progress.
    if (!m_speaking && (!m_turn->isActive() || (m_heldForInterval && kind != Kind::progress))) {
        m_heldForInterval = false;
        m_turn->start(settle);
    }
}

void StatusAnnouncer::turnEnded()
{
    if (m_speaking)
        clearToldSlot();
    m_speaking = false;
    m_heldForInterval = false;
    tellNext();
}

void StatusAnnouncer::tellNext()
{
    if (m_waiting.isEmpty())
        return;
    const Waiting next = m_waiting.constFirst();
    // Progress again so soon: only the latest report is kept, and it is told
    // when the interval is over, if no result has replaced it by then.
    const auto sinceBusy = m_lastBusyToldAt ? m_turn->now() - *m_lastBusyToldAt : busyNoticeInterval;
    if (next.kind == Kind::progress && sinceBusy < busyNoticeInterval) {
        m_heldForInterval = true;
        m_turn->start(busyNoticeInterval - sinceBusy);
        return;
    }
    m_waiting.removeFirst();
    if (next.kind != Kind::result)
        m_lastBusyToldAt = m_turn->now();
    tell(next);
    m_speaking = true;
    const std::chrono::milliseconds speaking = speakingPerCharacter * int(next.text.size());
    m_turn->start(std::clamp<std::chrono::milliseconds>(speaking, shortestSpeaking, longestSpeaking));
}

void StatusAnnouncer::tell(const Waiting &next)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    if (m_source && QAccessible::isActive()) {
        QAccessibleAnnouncementEvent announcement(m_source.data(), next.text);
        announcement.setPoliteness(next.kind == Kind::result ? QAccessible::AnnouncementPoliteness::Assertive
                                                             : QAccessible::AnnouncementPoliteness::Polite);
        QAccessible::updateAccessibility(&announcement);
    }
#else
    // The next notification object is read out when it becomes visible:
    // hidden first, given the new text, then shown.
    const int slot = (m_lastSlot + 1) % slotCount();
    m_lastSlot = slot;
    m_slotsShown[slot] = false;
    Q_EMIT slotsChanged();
    m_slotTexts[slot] = next.text;
    Q_EMIT slotsChanged();
    m_slotsShown[slot] = true;
    Q_EMIT slotsChanged();
#endif
    Q_EMIT announced(next.text, next.kind);
}

void StatusAnnouncer::clearToldSlot()
{
    // Spoken by now: an old message left in the tree would be read again
    // with the status bar.
    if (m_lastSlot < 0 || !m_slotsShown[m_lastSlot])
        return;
    m_slotsShown[m_lastSlot] = false;
    Q_EMIT slotsChanged();
    m_slotTexts[m_lastSlot].clear();
    Q_EMIT slotsChanged();
}

QVariantList StatusAnnouncer::slotsShown() const
{
    QVariantList shown;
    for (bool one : m_slotsShown)
        shown.append(one);
    return shown;
}
