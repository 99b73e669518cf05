#include "providers/failed_files.h"

using namespace Qt::StringLiterals;

void FailedFiles::add(const QString &fileName, const QString &reason)
{
    if (m_shown.size() < shownByName)
        m_shown.append({fileName, reason});
    ++m_count;
}

void FailedFiles::clear()
{
    m_shown.clear();
    m_count = 0;
}

QString FailedFiles::text() const
{
    if (m_count == 0)
        return {};
    QString text = u"Not moved:"_s;
    for (const Failure &failure : m_shown)
        text += u'\n' + failure.fileName + u": "_s + failure.reason;
    if (m_count > m_shown.size())
        text += u"\nand %1 more files"_s.arg(m_count - m_shown.size());
    return text;
}
