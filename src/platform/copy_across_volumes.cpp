#include "platform/local_file_system.h"

#include "platform/copy_across_volumes_private.h"
#include "platform/copy_mark.h"
#include "platform/local_file_system_private.h"
#include "platform/paths.h"
#include "platform/temporary_copy_name.h"

// A move to another volume, on every system (see file_system.h for what it
// promises, docs/file-layer.md for why each step is where it is). The steps
// each system takes its own way are in copy_across_volumes_linux.cpp and
// copy_across_volumes_windows.cpp.
//
// The copy is written under a hidden temporary name in the target folder,
// marked, flushed, renamed into place without replacing anything, its folder
// flushed; only then is the original removed, and only if it is still the
// file that was copied; its folder is flushed, and the mark goes. From its
// final rename until its original is gone, the copy's mark names the
// original as it was, so that the next run can finish a move cut short in
// between (finishInterruptedMove) instead of copying the file again. The run
// holds both files all along (volume_copy::holdFor()), and no other run
// takes a held file for a leftover.

using namespace Qt::StringLiterals;

namespace {

using namespace local_fs;
using namespace volume_copy;

[[noreturn]] void failChanged()
{
    throw FileSystemError(u"The file changed while it was being copied"_s, Kind::changed);
}

// A new copy of `original` under a temporary name of ours in `folder`.
std::pair<std::unique_ptr<Copy>, QString> startCopy(Original &original, const QString &folder)
{
    for (int attempt = 1; attempt <= temporaryNameAttempts; ++attempt) {
        QString temporary = paths::join(folder, newTemporaryCopyName());
        if (std::unique_ptr<Copy> copy = original.copyTo(temporary))
            return {std::move(copy), std::move(temporary)};
    }
    throw FileSystemError(u"No free name for a temporary copy"_s, Kind::taken);
}

} // namespace

void LocalFileSystem::moveByCopy(const QString &from, const QString &to)
{
    try {
        if (from.contains(QChar(u'\0')) || to.contains(QChar(u'\0')))
            throw invalidName();
        const QString folder = paths::directoryPart(to);
        const std::unique_ptr<Original> original = openOriginal(from);
        auto [copy, temporary] = startCopy(*original, folder);
        try {
            // No mark where this user's secret cannot be had: nothing is
            // then ever taken for this copy's other half.
            if (const QByteArray mark = copy_mark::of(from, original->identity()); !mark.isEmpty())
                copy->mark(mark);
            copy->complete();
            renameByPath(temporary, to);
        } catch (const FileSystemError &) {
            copy->removeIfStillAt(temporary);
            throw;
        }
        if (m_afterCopyNamed)
            m_afterCopyNamed();
        // The copy is durable under its name before the original goes: a
        // crash in between leaves both, never neither.
        flushFolder(folder);
        switch (original->now()) {
        case Original::Now::asCopied:
            break;
        case Original::Now::changed:
            copy->removeIfStillAt(to);
            failChanged();
        case Original::Now::inUse:
            copy->removeIfStillAt(to);
            throw FileSystemError(u"Another program has the file open for writing"_s, Kind::inUse);
        case Original::Now::gone:
            // Removed by someone else meanwhile: its bytes live only in the
            // copy, which stays, and the move is whole.
            copy->unmark(to);
            return;
        }
        try {
            original->remove();
        } catch (const FileSystemError &) {
            copy->removeIfStillAt(to);
            throw;
        }
        // The original's removal is durable before the mark goes: after a
        // power cut the copy is still marked wherever its original is back.
        flushFolder(paths::directoryPart(from));
        copy->unmark(to);
    } catch (const FileSystemError &failure) {
        fail(u"Cannot move '"_s + from + u"' to"_s, to, failure);
    }
}

bool LocalFileSystem::removeLeftoverCopy(const QString &path)
{
    // A run making a copy holds it from its creation on.
    const std::unique_ptr<Hold> hold = path.contains(QChar(u'\0')) ? nullptr : holdFor(path);
    if (!hold)
        return false;
    try {
        removeFile(path);
    } catch (const FileSystemError &) {
        return false;
    }
    return true;
}

bool LocalFileSystem::finishInterruptedMove(const QString &from, const QString &candidate)
{
    if (from.contains(QChar(u'\0')) || candidate.contains(QChar(u'\0')))
        return false;
    // A move under way holds both halves: another run's hand-over is not a
    // leftover, however it looks.
    const std::unique_ptr<Hold> holdOnSource = holdFor(from);
    const std::unique_ptr<Hold> holdOnCandidate = holdOnSource ? holdFor(candidate) : nullptr;
    if (!holdOnCandidate)
        return false;
    const std::optional<Identity> atSource = identifyAt(from);
    const std::optional<Identity> atCandidate = identifyAt(candidate);
    if (!atSource || !atCandidate || atSource->length != atCandidate->length
        || atSource->writtenAt != atCandidate->writtenAt)
        return false;
    // The copy of `from` got its name there; or `from` is itself the copy of
    // a move the other way (an unsort) whose original is `candidate`.
    const bool copyAtCandidate = atCandidate->ownedByUser && copy_mark::says(markOf(candidate), from, *atSource);
    if (!copyAtCandidate && !(atSource->ownedByUser && copy_mark::says(markOf(from), candidate, *atCandidate)))
        return false;
    // The copy's name is made durable before the original goes, as a move does.
    flushFolder(paths::directoryPart(candidate));
    try {
        removeFile(from);
    } catch (const FileSystemError &) {
        return false;
    }
    flushFolder(paths::directoryPart(from));
    if (copyAtCandidate)
        removeMark(candidate);
    return true;
}
