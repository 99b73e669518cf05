#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <utility>
#include <vector>

// Where the system finds a path's last name: relative to an open handle on
// the folder it lies in, or, when that folder has no handle, the whole path
// relative to the current folder (AT_FDCWD). Either way the *at() calls take
// the pair as they are.
struct FolderRelativeName {
    int folder;       // a folder handle, or AT_FDCWD
    QByteArray name;  // the last name in `folder`, or the whole path
};

// Open handles on the folders a run works in (the chosen folder and its
// category folders), so that each call names a file relative to its folder
// and the kernel does not walk every component of the path again.
//
// A handle keeps naming its folder where the folder goes; a path names
// whatever is at that path now. The two must never differ: a record says
// where a file lies by its path. So every held folder and every folder above
// it is watched (inotify) for being moved or deleted, and the queue of those
// events is read, without waiting, before each use of a handle: any event
// drops every handle, and the calls after it find their folders by path again,
// exactly as calls with whole paths do. The kernel queues such an event in
// the very rename that moves the folder, so no call that starts after that
// rename uses the old handle.
//
// A folder whose path is not plain (relative, with "." or "..", or a link on
// the way) or that cannot be watched gets no handle: its calls use the whole
// path. Handles are keyed by the exact text paths::directoryPart() gives.
// One thread at a time, like the file layer.
class FolderHandles
{
public:
    FolderHandles() = default;
    ~FolderHandles();
    FolderHandles(const FolderHandles &) = delete;
    FolderHandles &operator=(const FolderHandles &) = delete;

    // The file (or folder) at `path`.
    FolderRelativeName locate(QStringView path);
    // Both, after one look at the events, so that both come from the same moment.
    std::pair<FolderRelativeName, FolderRelativeName> locate(QStringView first, QStringView second);
    // The folder at `path` itself, as "." in its own handle.
    FolderRelativeName locateFolder(QStringView path);

    // Whether a held folder, or one above it, was moved or deleted since its
    // handle was taken. Drops nothing, so that what the caller made through a
    // handle can still be reached through it; the next locate() drops them.
    bool foldersMoved();
    // Forgets that a folder was missing: it may just have been created.
    void forgetMissingFolders();
    // Closes every handle and stops every watch.
    void releaseAll();

private:
    struct Held {
        QString folder;
        int handle;  // -1: no handle for this folder
    };

    void dropIfMoved();
    FolderRelativeName relativeTo(QStringView path);
    int handleFor(QStringView folder);
    int open(QStringView folder);
    bool watch(const char *path);

    std::vector<Held> m_held;
    std::vector<int> m_watches;
    int m_events = -1;  // the inotify instance, made on first use
    bool m_moved = false;
};
