#include "providers/files_left_alone.h"

#include "platform/paths.h"
#include "platform/temporary_copy_name.h"

#include <QSet>
#include <QStringView>

#include <array>

namespace {

// Downloads still being written. Browsers write a download under one of
// these extensions and rename it when it is complete (Chrome and Edge
// ".crdownload", Firefox ".part", Opera ".opdownload", Safari ".download",
// download managers ".partial"); moving the file breaks the download. Some
// also keep an empty placeholder under the final name meanwhile
// ("report.pdf" beside "report.pdf.part"), which is left alone too.
constexpr std::array<QStringView, 5> partialDownloadExtensions{
    u".crdownload", u".part", u".partial", u".opdownload", u".download"};

// Windows' own files of a folder. Windows writes them into folders such as
// Downloads: desktop.ini holds the folder's icon and its localized name,
// Thumbs.db its thumbnails. Explorer hides them, so moving them would strip
// the folder's look and leave an "Others" folder that seems empty.
constexpr std::array<QStringView, 2> windowsFolderFiles{u"desktop.ini", u"Thumbs.db"};

// The last component of a listed path: the text after its last separator.
QStringView nameOf(const QString &path)
{
    for (qsizetype i = path.size() - 1; i >= 0; --i) {
        const QChar c = path[i];
        if (c == u'/' || (paths::nativeStyle() == paths::Style::windows && c == u'\\'))
            return QStringView(path).sliced(i + 1);
    }
    return path;
}

// Whether `a` and `b` are the same text in any letter case; the lengths are
// compared first, which settles almost every name of a large folder.
bool sameName(QStringView a, QStringView b)
{
    return a.size() == b.size() && a.compare(b, Qt::CaseInsensitive) == 0;
}

// The length of the partial-download extension that `name` ends with, or 0.
qsizetype partialDownloadExtensionLength(QStringView name)
{
    // Only an extension: ".part" alone is a hidden file's whole name.
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot <= 0)
        return 0;
    const QStringView extension = name.sliced(dot);
    for (const QStringView partial : partialDownloadExtensions) {
        if (sameName(extension, partial))
            return extension.size();
    }
    return 0;
}

bool isLeftAlone(QStringView name)
{
    if (partialDownloadExtensionLength(name) > 0 || isTemporaryCopyName(name))
        return true;
    for (const QStringView own : windowsFolderFiles) {
        if (sameName(name, own))
            return true;
    }
    return false;
}

} // namespace

void dropFilesLeftAlone(QStringList &files)
{
    // The placeholders beside partial downloads, by path in any letter case
    // (Windows' names are case-insensitive). Usually there are none.
    QSet<QString> placeholders;
    for (const QString &path : files) {
        if (const qsizetype length = partialDownloadExtensionLength(nameOf(path)))
            placeholders.insert(path.first(path.size() - length).toCaseFolded());
    }
    files.removeIf([&placeholders](const QString &path) {
        return isLeftAlone(nameOf(path)) || (!placeholders.isEmpty() && placeholders.contains(path.toCaseFolded()));
    });
}
