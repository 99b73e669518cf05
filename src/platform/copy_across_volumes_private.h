#pragma once

#include "platform/local_file_system_private.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

// A move to another volume is written once, in copy_across_volumes.cpp: the
// order of its steps, the temporary name, the mark, and the finishing of a
// move cut short. These are the steps it is made of that each system takes
// its own way (copy_across_volumes_linux.cpp, copy_across_volumes_windows.cpp).
// Each throws the system's failure, not yet told of a file, unless it says
// otherwise.
namespace volume_copy {

// What a file is, as far as its mark goes. Only this very file has all of
// it: a file put there later, even with the same name, bytes and
// modification time, has another change time, which no program can set.
struct Identity {
    quint64 fileNumber = 0;  // inode, or NTFS file index
    qint64 length = 0;
    qint64 writtenAt = 0;  // last modification, in the system's own units
    qint64 changedAt = 0;  // last change of its data or attributes
    bool ownedByUser = false;  // owned by the user this program runs as
};

// A copy being written under its temporary name, and then, under its final
// name, until its move is whole. Held open all that time, and held against
// every other run (see holdFor()), so that no other run takes it for the
// leftover of a move cut short.
class Copy
{
public:
    virtual ~Copy() = default;
    // Writes `text` as the copy's mark, with its data; false where the volume
    // keeps no marks (FAT, exFAT, most network volumes), which is not a
    // reason to fail.
    virtual bool mark(const QByteArray &text) = 0;
    // The copy's last writes: the original's times (and on Windows its
    // attributes, replacing "hidden"), then its data flushed to the disk.
    virtual void complete() = 0;
    // Removes the copy from `path` (its temporary or its final name), only
    // while it is still this copy there. Never throws.
    virtual void removeIfStillAt(const QString &path) noexcept = 0;
    // Removes the mark of the copy now at `path`. Never throws: a mark left
    // names an original that is gone.
    virtual void unmark(const QString &path) noexcept = 0;
};

// The file being moved, held from before its first byte is read until it is
// removed.
class Original
{
public:
    // What is at the original's name by the end of the copy.
    enum class Now {
        asCopied,  // the file that was copied, unchanged
        changed,   // still there, but written, replaced or moved meanwhile
        inUse,     // as copied, but another program opened it for writing meanwhile
        gone,      // nothing: then its bytes live only in the copy
    };

    virtual ~Original() = default;
    virtual const Identity &identity() const = 0;
    // Creates the copy at `temporary` and writes into it the data and what
    // the system keeps with it; nullptr when the name is taken.
    virtual std::unique_ptr<Copy> copyTo(const QString &temporary) = 0;
    virtual Now now() = 0;
    // Removes the original from its folder.
    virtual void remove() = 0;
};

// Opens `path` to be moved by copying. Refuses, before a byte is copied, what
// cannot be moved so (a folder; on Windows a link or an encrypted file), and
// a file that could not be removed afterwards, which would be copied for
// nothing on every run. A file that another run is moving fails as in use.
std::unique_ptr<Original> openOriginal(const QString &path);

// Makes the folder's entries durable, where the file system lets a folder be
// flushed. Never throws.
void flushFolder(const QString &folder) noexcept;

// What the finishing of a move cut short asks. None of these throws.

// The identity of the plain file at `path`; none for anything else.
std::optional<Identity> identifyAt(const QString &path) noexcept;
// The mark of the file at `path`; empty when it carries none.
QByteArray markOf(const QString &path) noexcept;
// Removes the mark of the file at `path`.
void removeMark(const QString &path) noexcept;

// A hold on a file that no other run has: a run holds the original and the
// copy of its move from the start of the copy until the move is whole, and
// while it does nobody else gets one. Released when destroyed.
class Hold
{
public:
    virtual ~Hold() = default;
};
// A hold on the file at `path`; nullptr when another run (or another
// program) holds it, or it cannot be opened.
std::unique_ptr<Hold> holdFor(const QString &path) noexcept;

} // namespace volume_copy
