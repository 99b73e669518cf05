#include "platform/folder_handles_linux.h"

#include "platform/native_path.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

// Folders held at once at most. A run needs the chosen folder, the folder
// above it and the category folders; past this, calls simply use whole paths.
constexpr std::size_t maxHeld = 32;

// A watched folder moved or deleted. A link on the way is not followed:
// IN_ONLYDIR then refuses it, and its folder gets no handle.
constexpr std::uint32_t watchedEvents = IN_MOVE_SELF | IN_DELETE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW;

// The folder part of `path`, as paths::directoryPart() gives it, and the last
// name; false where that folder is not one to hold (a relative path, the root)
// or there is no name after the last separator.
bool split(QStringView path, QStringView &folder, QStringView &name)
{
    const qsizetype cut = path.lastIndexOf(u'/');
    if (cut <= 0 || cut == path.size() - 1)
        return false;
    name = path.sliced(cut + 1);
    folder = path.first(cut);
    while (folder.size() > 1 && folder.back() == u'/')
        folder.chop(1);
    return folder.size() > 1 && folder.front() == u'/';
}

// An absolute path other than the root whose every component is a real name:
// no "." or "..", which a handle would resolve differently once a folder moves.
bool isPlainFolder(QStringView folder)
{
    if (folder.size() < 2 || folder.front() != u'/' || folder.back() == u'/')
        return false;
    for (qsizetype start = 1; start <= folder.size();) {
        qsizetype end = folder.indexOf(u'/', start);
        if (end < 0)
            end = folder.size();
        const QStringView component = folder.sliced(start, end - start);
        if (component == u"." || component == u"..")
            return false;
        start = end + 1;
    }
    return true;
}

} // namespace

FolderHandles::~FolderHandles()
{
    releaseAll();
    if (m_events >= 0)
        ::close(m_events);
}

FolderRelativeName FolderHandles::locate(QStringView path)
{
    dropIfMoved();
    return relativeTo(path);
}

std::pair<FolderRelativeName, FolderRelativeName> FolderHandles::locate(QStringView first, QStringView second)
{
    dropIfMoved();
    FolderRelativeName a = relativeTo(first);
    return {std::move(a), relativeTo(second)};
}

FolderRelativeName FolderHandles::locateFolder(QStringView path)
{
    dropIfMoved();
    QStringView folder = path;
    while (folder.size() > 1 && folder.back() == u'/')
        folder.chop(1);
    if (const int handle = handleFor(folder); handle >= 0)
        return {handle, QByteArrayLiteral(".")};
    return {AT_FDCWD, nativePath(path)};
}

FolderRelativeName FolderHandles::relativeTo(QStringView path)
{
    QStringView folder;
    QStringView name;
    if (split(path, folder, name)) {
        if (const int handle = handleFor(folder); handle >= 0)
            return {handle, nativePath(name)};
    }
    return {AT_FDCWD, nativePath(path)};
}

int FolderHandles::handleFor(QStringView folder)
{
    for (const Held &held : m_held) {
        if (QStringView(held.folder) == folder)
            return held.handle;
    }
    if (m_held.size() == maxHeld)
        return -1;
    const int handle = open(folder);
    m_held.push_back({folder.toString(), handle});
    return handle;
}

int FolderHandles::open(QStringView folder)
{
    if (!isPlainFolder(folder))
        return -1;
    if (m_events < 0) {
        m_events = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (m_events < 0)
            return -1;
    }
    // Every folder on the way down is watched before the handle is opened: a
    // move after its watch is reported; one before it is already part of
    // what the path leads to when the handle is opened.
    QByteArray bytes = nativePath(folder);
    char *text = bytes.data();
    for (qsizetype i = 1; i < bytes.size(); ++i) {
        if (text[i] != '/' || text[i - 1] == '/')
            continue;
        text[i] = '\0';
        const bool watched = watch(text);
        text[i] = '/';
        if (!watched)
            return -1;
    }
    if (!watch(text))
        return -1;
    return ::open(text, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

bool FolderHandles::watch(const char *path)
{
    const int watch = ::inotify_add_watch(m_events, path, watchedEvents);
    if (watch < 0)
        return false;
    // Folders above several held ones are watched once: the kernel gives the same number.
    if (std::find(m_watches.begin(), m_watches.end(), watch) == m_watches.end())
        m_watches.push_back(watch);
    return true;
}

bool FolderHandles::foldersMoved()
{
    if (m_moved || m_watches.empty())
        return m_moved;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t length = ::read(m_events, buffer, sizeof buffer);
        if (length < 0 && errno == EINTR)
            continue;
        if (length <= 0) {
            // Nothing queued (EAGAIN); or the events cannot be read, and
            // then no handle can be trusted.
            if (length == 0 || errno != EAGAIN)
                m_moved = true;
            return m_moved;
        }
        for (ssize_t at = 0; at < length;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
            // A watch stopped by releaseAll() still reports its end (IN_IGNORED)
            // later: only the watches of the handles held now count.
            if ((event->mask & IN_Q_OVERFLOW)
                || std::find(m_watches.begin(), m_watches.end(), event->wd) != m_watches.end())
                m_moved = true;
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
}

void FolderHandles::dropIfMoved()
{
    if (foldersMoved())
        releaseAll();
}

void FolderHandles::forgetMissingFolders()
{
    std::erase_if(m_held, [](const Held &held) { return held.handle < 0; });
}

void FolderHandles::releaseAll()
{
    for (const Held &held : m_held) {
        if (held.handle >= 0)
            ::close(held.handle);
    }
    m_held.clear();
    for (const int watch : m_watches)
        ::inotify_rm_watch(m_events, watch);
    m_watches.clear();
    m_moved = false;
}
