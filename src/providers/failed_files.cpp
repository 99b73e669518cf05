/*
 * Keeps failures in bounded space, as a total, the first few by name and one reason while all
 * agree, and builds the texts from these on demand.
 */
#include "providers/failed_files.h"

using namespace Qt::StringLiterals;

void FailedFiles::add(const QString &fileName, const QString &reason)
{
    if (m_shown.size() < shownByName)
        m_shown.append({fileName, reason});
    // Tested before the count goes up, so the first failure sets the reason; once a differing one
    // empties it, it stays empty until clear().
    if (m_count == 0)
        m_sharedReason = reason;
    else if (reason != m_sharedReason)
        m_sharedReason.clear();
    ++m_count;
}

void FailedFiles::clear()
{
    m_shown.clear();
    m_count = 0;
    m_sharedReason.clear();
}

QString FailedFiles::text() const
{
    if (m_count == 0)
        return {};
    return u"Not moved:\n"_s + lines().join(u'\n');
}

QStringList FailedFiles::lines() const
{
    QStringList lines;
    for (const Failure &failure : m_shown)
        lines.append(failure.fileName + u": "_s + failure.reason);
    // 25 failures give 20 named lines, then "and 5 more files".
    if (m_count > m_shown.size())
        lines.append(u"and %1 more files"_s.arg(m_count - m_shown.size()));
    return lines;
}

QString FailedFiles::summary() const
{
    if (m_count == 0)
        return {};
    const QString count = u"%1 files not moved"_s.arg(m_count);
    return m_sharedReason.isEmpty() ? count : count + u": "_s + m_sharedReason;
}
