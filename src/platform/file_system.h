#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

// The files of one folder by name, with their sizes where the listing itself
// gives them.
struct ListedFiles {
    QStringList names;
    // One per name, in the same order; empty when the listing gives no sizes,
    // and then each is asked for with fileLength().
    QList<qint64> sizes;
};

// A file named by the text that its folder's files' paths begin with (the
// folder's path and one separator: "/home/ann/Downloads/", "C:\") and by its
// name; its path is the two put together. A run names thousands of files
// with the very same folder texts, so nothing is put together per file
// unless the system needs it. Views: the texts must outlive it.
struct FileInFolder {
    QStringView prefix;
    QStringView name;

    // A whole path, cut after its last separator.
    static FileInFolder ofPath(QStringView path);
    QString path() const;
};

// The disk as the engine sees it: the calls a run makes, and no more. Every
// call blocks and must therefore only be made off the UI thread (the engine
// runs them through offThread()). Every failure throws FileSystemError; a
// question whose answer cannot be found out is a failure, never a plain
// `false`. A run acts first and reads the answer: it renames without asking
// whether the file or the name is there, and asks only when the answer
// leaves something open. Implementations must be safe to call from any one
// thread at a time.
class FileSystem
{
public:
    virtual ~FileSystem() = default;

    // True only if a directory is there.
    virtual bool directoryExists(const QString &path) = 0;
    // The names of the folder's direct entries that are files (links
    // followed; a link that leads nowhere is no file), in listing order,
    // without the folder's path: a folder of a million files is listed
    // without a million whole paths. With the sizes where the same listing
    // gives them (on Windows each entry carries its size; a link's is that of
    // the file it leads to).
    virtual ListedFiles listFiles(const QString &path) = 0;
    // The size of a file (links followed). A scan asks it of every file of
    // one folder, named by that folder's prefix and the file's name.
    virtual qint64 fileLength(FileInFolder file) = 0;
    // True if anything at all is at the name: a file, a folder, a link (even
    // one that leads nowhere), a pipe. Links are not followed.
    virtual bool entryExists(const QString &path) = 0;
    // The directory and every missing parent.
    virtual void createDirectory(const QString &path) = 0;
    // Moves the file within its volume, never onto anything at `to`
    // (Kind::taken), and never copies: a target on another volume fails with
    // Kind::otherVolume. Where the file system refuses such a move in one
    // step (a no-replace rename, or a hard link), nothing is ever replaced;
    // on one that has neither (FAT and exFAT through FUSE on Linux) the name
    // is reserved first, and only a program renaming its own file onto that
    // very name in the same instant can still be replaced (see
    // docs/file-layer.md, "The last resort on FAT, exFAT and network volumes
    // under Linux").
    virtual void renameFile(FileInFolder from, FileInFolder to) = 0;
    // Moves the file to another volume: an exact copy (its data, and what the
    // system keeps with it: times, attributes, extended attributes or named
    // streams) is written under a temporary name in the target folder,
    // flushed, renamed to `to` as renameFile() renames, and only then is the
    // original removed. A source that another program still writes or holds,
    // or that changed while it was copied, fails and stays where it is, with
    // nothing left at `to`.
    virtual void moveByCopy(const QString &from, const QString &to) = 0;
    // Finishes a move to another volume that was cut short (a crash, a kill,
    // a drive pulled) after its copy got its name and before its original was
    // removed. When the files at `from` and `candidate` are the two halves of
    // such a move, in either direction, as the copy's mark says, the one at
    // `from` is removed, the bytes being at `candidate`, and true is
    // returned. Anything else, a file of the same name and bytes included,
    // gives false and changes nothing. A file system that marks no copies
    // has nothing to finish.
    virtual bool finishInterruptedMove(const QString &from, const QString &candidate) = 0;
    // Not recursive: a directory is never removed.
    virtual void deleteFile(const QString &path) = 0;
    // Removes the temporary copy at `path` (a file named as
    // temporary_copy_name.h says) that a move cut short left, unless a run
    // is writing it now; false when it stays.
    virtual bool removeLeftoverCopy(const QString &path) = 0;

    // Closes what the implementation keeps open to make a run's questions
    // cheaper; the next question opens again. The engine calls it on the disk
    // worker when a run ends and when another folder is chosen.
    virtual void releaseFolders() = 0;
};
