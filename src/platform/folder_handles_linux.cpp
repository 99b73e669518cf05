#ifndef __linux__
#error "Linux only: src/CMakeLists.txt builds this file on Linux alone; Windows has local_file_system_windows.cpp"
#endif

#include "platform/folder_handles_linux.h"

#include "platform/native_path.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

// Folders held at once at most. A run needs the chosen folder, the folder
// above it and the category folders; past this, questions use whole paths.
constexpr std::size_t maxHeld = 32;

// How long an answer through a handle may lag behind a folder's move.
constexpr std::int64_t lookInterval = 1'000'000;  // ns

// A watched folder moved or deleted. A link on the way is not followed:
// IN_ONLYDIR then refuses it, and its folder gets no handle. IN_MASK_ADD:
// one folder can be the parent of one held folder and above another.
constexpr std::uint32_t selfEvents = IN_MOVE_SELF | IN_DELETE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW | IN_MASK_ADD;
// A folder deleted inside the watched one. Needed on the folder above each
// held folder: as long as a handle is open on a deleted folder, the kernel
// does not report it as deleted (IN_DELETE_SELF comes only once the last
// handle is closed).
constexpr std::uint32_t childEvents = selfEvents | IN_DELETE;

std::int64_t now()
{
    timespec time{};
    ::clock_gettime(CLOCK_MONOTONIC, &time);
    return std::int64_t(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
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

NativeName::NativeName(QStringView name, QStringView more)
    : m_text(m_short)
{
    const qsizetype length = name.size() + more.size();
    if (length < qsizetype(sizeof m_short)) {
        char *out = m_short;
        for (const QStringView part : {name, more}) {
            const char16_t *units = part.utf16();
            const char16_t *end = units + part.size();
            while (units != end && *units > 0 && *units < 0x80)
                *out++ = char(*units++);
            if (units != end)
                break;
        }
        if (out == m_short + length) {
            *out = '\0';
            return;
        }
    }
    // Not plain ASCII (or a NUL, which the system then refuses as it would
    // from nativePath()): the one conversion that knows every case.
    m_long = more.isEmpty() ? nativePath(name) : nativePath(QString(name + more));
    m_text = m_long.constData();
}

FolderHandles::~FolderHandles()
{
    releaseAll();
    if (m_events >= 0)
        ::close(m_events);
}

int FolderHandles::folderOf(FileInFolder file)
{
    refreshOnceInAWhile();
    // One real name after the folder's separator.
    const QStringView name = file.name;
    if (!file.prefix.endsWith(u'/') || name.isEmpty() || name == u"." || name == u".." || name.contains(u'/'))
        return -1;
    QStringView folder = file.prefix;
    while (folder.size() > 1 && folder.back() == u'/')
        folder.chop(1);
    return handleFor(folder);
}

int FolderHandles::folder(QStringView path)
{
    refreshOnceInAWhile();
    while (path.size() > 1 && path.back() == u'/')
        path.chop(1);
    return handleFor(path);
}

int FolderHandles::handleFor(QStringView folder)
{
    if (m_last < m_held.size() && QStringView(m_held[m_last].folder) == folder)
        return m_held[m_last].handle;
    for (std::size_t i = 0; i < m_held.size(); ++i) {
        if (QStringView(m_held[i].folder) == folder) {
            m_last = i;
            return m_held[i].handle;
        }
    }
    if (m_held.size() == maxHeld)
        return -1;
    const int handle = open(folder);
    m_held.push_back({folder.toString(), handle});
    m_last = m_held.size() - 1;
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
        m_lastLook = now();
    }
    // Every folder on the way down is watched before the handle is opened: a
    // move after its watch is reported; one before it is already part of
    // what the path leads to when the handle is opened. The folder just above
    // the held one is also told to report a folder deleted inside it.
    QByteArray bytes = nativePath(folder);
    char *text = bytes.data();
    qsizetype parentEnd = bytes.lastIndexOf('/');
    while (parentEnd > 0 && text[parentEnd - 1] == '/')
        --parentEnd;
    for (qsizetype i = 1; i < bytes.size(); ++i) {
        if (text[i] != '/' || text[i - 1] == '/')
            continue;
        text[i] = '\0';
        const bool watched = watch(text, i == parentEnd ? childEvents : selfEvents);
        text[i] = '/';
        if (!watched)
            return -1;
    }
    if (parentEnd == 0 && !watch("/", childEvents))
        return -1;
    if (!watch(text, selfEvents))
        return -1;
    return ::open(text, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

bool FolderHandles::watch(const char *path, std::uint32_t events)
{
    const int watch = ::inotify_add_watch(m_events, path, events);
    if (watch < 0)
        return false;
    // Folders above several held ones are watched once: the kernel gives the same number.
    if (std::find(m_watches.begin(), m_watches.end(), watch) == m_watches.end())
        m_watches.push_back(watch);
    return true;
}

bool FolderHandles::foldersMoved()
{
    m_lastLook = now();
    bool moved = false;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t length = ::read(m_events, buffer, sizeof buffer);
        if (length < 0 && errno == EINTR)
            continue;
        if (length <= 0) {
            // Nothing queued (EAGAIN); or the events cannot be read, and
            // then no handle can be trusted.
            return moved || length == 0 || errno != EAGAIN;
        }
        for (ssize_t at = 0; at < length;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
            at += ssize_t(sizeof(inotify_event) + event->len);
            if (event->mask & IN_Q_OVERFLOW) {
                moved = true;
                continue;
            }
            // A watch stopped by releaseAll() still reports its end (IN_IGNORED)
            // later: only the watches of the handles held now count. Files
            // deleted in a watched folder (a copy's original, someone else's
            // file) change nothing held.
            if (std::find(m_watches.begin(), m_watches.end(), event->wd) == m_watches.end())
                continue;
            if ((event->mask & (IN_MOVE_SELF | IN_DELETE_SELF | IN_IGNORED | IN_UNMOUNT))
                || ((event->mask & IN_DELETE) && (event->mask & IN_ISDIR)))
                moved = true;
        }
    }
}

void FolderHandles::refresh()
{
    if (m_watches.empty())
        return;
    if (foldersMoved())
        releaseAll();
}

void FolderHandles::refreshOnceInAWhile()
{
    if (!m_watches.empty() && now() - m_lastLook >= lookInterval)
        refresh();
}

void FolderHandles::forgetMissingFolders()
{
    std::erase_if(m_held, [](const Held &held) { return held.handle < 0; });
    m_last = 0;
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
}
