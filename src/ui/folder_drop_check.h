#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqml.h>

// Tells whether what is being dragged over the window is exactly one local
// folder, the only thing the window takes. A file, several items or a web
// address is refused at once; a single local path is looked at on a pool
// thread, since a path on a network drive that has gone away can take
// seconds to answer and the window must keep drawing meanwhile.
class FolderDropCheck : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // The dragged folder's path, with the platform's separators, once it is
    // known to be a folder; empty otherwise.
    Q_PROPERTY(QString folder READ folder NOTIFY folderChanged)
    // What is dragged is one local item whose look at the disk is under way
    // or found a folder.
    Q_PROPERTY(bool mayBeFolder READ mayBeFolder NOTIFY folderChanged)

public:
    explicit FolderDropCheck(QObject *parent = nullptr);

    QString folder() const { return m_folder; }
    bool mayBeFolder() const { return !m_path.isEmpty() && (m_pending || !m_folder.isEmpty()); }

    // Starts looking at a drag's items; the same item asked about again keeps
    // its answer (or the look already under way).
    Q_INVOKABLE void check(const QList<QUrl> &urls);
    // The drag has left or ended.
    Q_INVOKABLE void clear();

    // The one local path among `urls`, or an empty text when they are not
    // exactly one local file URL.
    static QString singleLocalPath(const QList<QUrl> &urls);

Q_SIGNALS:
    void folderChanged();

private:
    void setFolder(const QString &folder);

    // Counts the drags, so that a late answer about an earlier one is dropped.
    quint64 m_drag = 0;
    // The path asked about last; empty after clear().
    QString m_path;
    bool m_pending = false;
    QString m_folder;
};
