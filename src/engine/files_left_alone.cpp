#include "engine/files_left_alone.h"

#include "platform/paths.h"
#include "platform/temporary_copy_name.h"

#include <QSet>
#include <QStringView>

#include <array>
#include <vector>

namespace {

// Downloads still being written. Browsers write a download under one of
// these extensions and rename it when it is complete (Chrome and Edge
// ".crdownload", Firefox ".part", Opera ".opdownload", Safari ".download",
// download managers ".partial", qBittorrent ".!qB", uTorrent ".!ut");
// moving the file breaks the download. Some also keep an empty placeholder
// under the final name meanwhile ("report.pdf" beside "report.pdf.part"),
// which is left alone too. aria2 writes under the final name and keeps its
// control file beside it ("video.mkv.aria2"): both stay, the same way.
constexpr std::array<QStringView, 8> partialDownloadExtensions{
    u".crdownload", u".part", u".partial", u".opdownload", u".download", u".!qB", u".!ut", u".aria2"};

// An office program's lock file for a document it has open: Microsoft
// Office's "~$report.docx", LibreOffice's ".~lock.report.odt#". They go
// away when the document is closed.
bool isOfficeLockFile(QStringView name)
{
    return name.startsWith(u"~$") || (name.startsWith(u".~lock.") && name.endsWith(u'#'));
}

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

bool isLeftAlone(QStringView name, qsizetype partialLength)
{
    if (partialLength > 0 || isTemporaryCopyName(name) || isOfficeLockFile(name))
        return true;
    for (const QStringView own : windowsFolderFiles) {
        if (sameName(name, own))
            return true;
    }
    return false;
}

// `text` case-folded, as QString::toCaseFolded() folds it, in `buffer` when it
// is plain ASCII and fits (every name of a large folder, nearly), so that a
// folder of many files is looked up without a new text per file.
QString caseFolded(const QString &text, std::array<QChar, 256> &buffer)
{
    if (text.size() > qsizetype(buffer.size()))
        return text.toCaseFolded();
    const char16_t *units = QStringView(text).utf16();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = units[i];
        if (unit >= 0x80)
            return text.toCaseFolded();
        buffer[std::size_t(i)] = QChar(unit >= u'A' && unit <= u'Z' ? char16_t(unit + (u'a' - u'A')) : unit);
    }
    return QString::fromRawData(buffer.data(), text.size());
}

} // namespace

void dropFilesLeftAlone(QStringList &files, QList<qint64> *sizes)
{
    if (sizes && sizes->isEmpty())
        sizes = nullptr;
    Q_ASSERT(!sizes || sizes->size() == files.size());
    // Each name is looked at once. The placeholders beside partial downloads
    // are kept by path in any letter case (Windows' names are
    // case-insensitive); usually there are none.
    QSet<QString> placeholders;
    std::vector<bool> leftAlone(std::size_t(files.size()));
    bool anyLeftAlone = false;
    for (qsizetype i = 0; i < files.size(); ++i) {
        const QString &path = files.at(i);
        const QStringView name = nameOf(path);
        const qsizetype partialLength = partialDownloadExtensionLength(name);
        if (partialLength > 0)
            placeholders.insert(path.first(path.size() - partialLength).toCaseFolded());
        if (isLeftAlone(name, partialLength))
            leftAlone[std::size_t(i)] = anyLeftAlone = true;
    }
    if (!anyLeftAlone)
        return;
    std::array<QChar, 256> buffer;
    qsizetype kept = 0;
    for (qsizetype i = 0; i < files.size(); ++i) {
        if (leftAlone[std::size_t(i)] || (!placeholders.isEmpty() && placeholders.contains(caseFolded(files.at(i), buffer))))
            continue;
        if (kept != i) {
            files[kept] = std::move(files[i]);
            if (sizes)
                (*sizes)[kept] = sizes->at(i);
        }
        ++kept;
    }
    files.resize(kept);
    if (sizes)
        sizes->resize(kept);
}
