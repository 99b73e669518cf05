#include "platform/long_path.h"

#include <QList>

using namespace Qt::StringLiterals;

namespace paths {
namespace {

bool isSlash(QChar c)
{
    return c == u'\\' || c == u'/';
}

// "\\?\", "\\.\", and "\??\" (the kernel's own form) are already final.
bool hasDevicePrefix(QStringView path)
{
    return path.size() >= 4 && isSlash(path[0]) && isSlash(path[3])
        && ((isSlash(path[1]) && (path[2] == u'?' || path[2] == u'.'))
            || (path[1] == u'?' && path[2] == u'?'));
}

// The components after the root, with "." and empty ones dropped and ".."
// applied; ".." at the root stays at the root, as Windows treats it.
QList<QStringView> cleanComponents(QStringView rest)
{
    QList<QStringView> kept;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= rest.size(); ++i) {
        if (i < rest.size() && !isSlash(rest[i]))
            continue;
        const QStringView component = rest.sliced(start, i - start);
        start = i + 1;
        if (component.isEmpty() || component == u".")
            continue;
        if (component == u"..") {
            if (!kept.isEmpty())
                kept.removeLast();
            continue;
        }
        kept.append(component);
    }
    return kept;
}

QString joined(QString root, QStringView rest, bool trailingSeparator)
{
    const QList<QStringView> components = cleanComponents(rest);
    for (qsizetype i = 0; i < components.size(); ++i) {
        if (i > 0)
            root += u'\\';
        root += components[i];
    }
    // "C:\dir\" names the same folder as "C:\dir"; keep what the caller wrote.
    if (trailingSeparator && !components.isEmpty())
        root += u'\\';
    return root;
}

} // namespace

QString toWindowsLongPath(QStringView path)
{
    if (hasDevicePrefix(path))
        return path.toString();
    const bool trailing = !path.isEmpty() && isSlash(path.back());

    // A drive path: "C:\..." (a bare "C:" or "C:name" is relative to that drive's current folder).
    if (path.size() >= 3 && path[0].isLetter() && path[0].unicode() < 128 && path[1] == u':' && isSlash(path[2]))
        return joined(u"\\\\?\\"_s + path[0].toUpper() + u":\\"_s, path.sliced(3), trailing);

    // A UNC path: "\\server\share\...". Server and share are kept as written;
    // ".." never climbs above the share.
    if (path.size() >= 3 && isSlash(path[0]) && isSlash(path[1]) && !isSlash(path[2])) {
        const QStringView afterSlashes = path.sliced(2);
        qsizetype serverEnd = 0;
        while (serverEnd < afterSlashes.size() && !isSlash(afterSlashes[serverEnd]))
            ++serverEnd;
        qsizetype shareStart = serverEnd;
        while (shareStart < afterSlashes.size() && isSlash(afterSlashes[shareStart]))
            ++shareStart;
        qsizetype shareEnd = shareStart;
        while (shareEnd < afterSlashes.size() && !isSlash(afterSlashes[shareEnd]))
            ++shareEnd;
        QString root = u"\\\\?\\UNC\\"_s + afterSlashes.first(serverEnd);
        if (shareEnd > shareStart) {
            root += u'\\' + afterSlashes.sliced(shareStart, shareEnd - shareStart);
            if (shareEnd < afterSlashes.size())
                root += u'\\';
        }
        const QString result = joined(root, afterSlashes.sliced(shareEnd), trailing);
        return result.endsWith(u'\\') && !trailing ? result.chopped(1) : result;
    }

    return path.toString();  // relative: no prefixed form exists
}

} // namespace paths
