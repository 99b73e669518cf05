#pragma once

#include <QList>
#include <QString>
#include <QStringList>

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
    // The same as a list to walk: a line per file kept by name ("clip.mp4:
    // in use by another program"), then "and {n} more files" when there are more.
    QStringList lines() const;
    // "{n} files not moved", with the reason when every one of them failed
    // for the same one ("25 files not moved: no longer there", as when the
    // folder itself is gone); empty when none failed.
    QString summary() const;

private:
    static constexpr qsizetype shownByName = 20;

    struct Failure {
        QString fileName;
        QString reason;
    };
    QList<Failure> m_shown;
    qint64 m_count = 0;
    // The reason that every failure so far shares; empty once two differ.
    QString m_sharedReason;
};
