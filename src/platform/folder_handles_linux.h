#pragma once

#ifndef __linux__
#error "Linux only: src/CMakeLists.txt builds this file on Linux alone; Windows has local_file_system_windows.cpp"
#endif

#include "platform/file_system.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <vector>

// Open handles on the folders a run works in (the chosen folder, the folder
// above it and the category folders), so that a question about a file names
// it relative to its folder and the kernel does not walk every component of
// the path again. On these machines that walk costs as much as the question.
//
// Only questions go through a handle (is a file there, how long is it, what
// does the folder hold). Every call that changes the disk names its files by
// their whole paths, so a change always lands at the path a record names,
// whatever happened to the folders meanwhile.
//
// A handle keeps naming its folder where the folder goes; a path names
// whatever is at that path now. A question answered through a handle whose
// folder was just moved away answers as it would have a moment before the
// move: harmless, since the change that follows is made by path and never
// replaces a file. To keep that moment short, every held folder and every
// folder above it is watched (inotify) for being moved or deleted, and the
// events are looked at, without waiting, at least once a millisecond and
// whenever the file layer asks (before it makes a folder, after a change
// failed): any event drops every handle, and the questions after it find
// their folders by path again.
//
// A folder whose path is not plain (relative, with "." or "..", or a link on
// the way) or that cannot be watched gets no handle: its questions use the
// whole path. One thread at a time, like the file layer.
class FolderHandles
{
public:
    FolderHandles() = default;
    ~FolderHandles();
    FolderHandles(const FolderHandles &) = delete;
    FolderHandles &operator=(const FolderHandles &) = delete;

    // The handle on the folder `file` lies in, or -1: then the file is
    // named by its whole path.
    int folderOf(FileInFolder file);
    // The handle on the folder at `path` itself, or -1.
    int folder(QStringView path);

    // Looks at the events now, and drops every handle if a held folder, or
    // one above it, was moved or deleted.
    void refresh();
    // Forgets that a folder was missing: it may just have been created.
    void forgetMissingFolders();
    // Closes every handle and stops every watch.
    void releaseAll();

private:
    struct Held {
        QString folder;
        int handle;  // -1: no handle for this folder
    };

    void refreshOnceInAWhile();
    bool foldersMoved();
    int handleFor(QStringView folder);
    int open(QStringView folder);
    bool watch(const char *path, std::uint32_t events);

    std::vector<Held> m_held;
    std::vector<int> m_watches;
    // Where in m_held the folder of the last question is: a run asks about
    // one folder many times in a row.
    std::size_t m_last = 0;
    std::int64_t m_lastLook = 0;  // when the events were last looked at, in ns
    int m_events = -1;  // the inotify instance, made on first use
};

// A name (or a whole path, or a folder's prefix and a name put together) as
// the bytes the system is handed: on the stack when it is short and plain
// ASCII, as almost every name is, else through nativePath().
class NativeName
{
public:
    explicit NativeName(QStringView name, QStringView more = {});
    NativeName(const NativeName &) = delete;
    NativeName &operator=(const NativeName &) = delete;

    const char *get() const { return m_text; }

private:
    char m_short[512];
    QByteArray m_long;
    const char *m_text;
};
