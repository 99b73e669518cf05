#pragma once

#include <QList>
#include <QString>

// The files that the last sort or unsort did not move, and why, for the
// status line's tooltip and its accessible description. Only the first few
// are kept by name: a list for people to read, not a log.
class FailedFiles
{
public:
    void add(const QString &fileName, const QString &reason);
    void clear();
    bool isEmpty() const { return m_count == 0; }
    // "Not moved:" and a line per file ("clip.mp4: in use by another
    // program"), then how many more there are; empty when none failed.
    QString text() const;

private:
    static constexpr qsizetype shownByName = 20;

    struct Failure {
        QString fileName;
        QString reason;
    };
    QList<Failure> m_shown;
    qint64 m_count = 0;
};
