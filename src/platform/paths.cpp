/*
 * Splits and joins path text without asking the file system. The work is done on views of the
 * caller's text, and a QString is made only for the result. rootLength() measures the prefix that
 * must stay whole, and trimTrailing(), lastComponent() and directoryPart() do not cut into it. The
 * extension functions first narrow the path to its last component, so a dot in a folder's name
 * does not count.
 */
#include "platform/paths.h"

namespace paths {
namespace {

bool isSeparator(QChar c, Style style)
{
    return c == u'/' || (style == Style::windows && c == u'\\');
}

// Length of the root prefix that must never be cut: "/" on POSIX; "C:\" or
// "\\" (a UNC start) or "\" on Windows.
qsizetype rootLength(QStringView path, Style style)
{
    if (style == Style::posix)
        return path.startsWith(u'/') ? 1 : 0;
    // A drive without a separator is a root of two characters: "C:a.txt" splits into "C:" and
    // "a.txt".
    if (path.size() >= 2 && path[1] == u':' && path[0].isLetter())
        return path.size() >= 3 && isSeparator(path[2], style) ? 3 : 2;
    // Tested before the single separator below, which would otherwise match first and give 1.
    if (path.size() >= 2 && isSeparator(path[0], style) && isSeparator(path[1], style))
        return 2;
    return !path.isEmpty() && isSeparator(path[0], style) ? 1 : 0;
}

// The path with trailing separators dropped, the root left alone.
QStringView trimTrailing(QStringView path, Style style)
{
    const qsizetype root = rootLength(path, style);
    while (path.size() > root && isSeparator(path.back(), style))
        path.chop(1);
    return path;
}

qsizetype lastSeparator(QStringView path, Style style)
{
    for (qsizetype i = path.size() - 1; i >= 0; --i) {
        if (isSeparator(path[i], style))
            return i;
    }
    return -1;
}

QStringView lastComponent(QStringView path, Style style)
{
    path = trimTrailing(path, style);
    const qsizetype root = rootLength(path, style);
    if (path.size() == root)
        return path.sliced(root);
    return path.sliced(std::max(lastSeparator(path, style) + 1, root));
}

qsizetype extensionStart(QStringView name)
{
    if (name == u"..")
        return -1;
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot > 0 ? dot : -1;
}

} // namespace

QChar separator(Style style)
{
    return style == Style::windows ? u'\\' : u'/';
}

QString baseName(QStringView path, Style style)
{
    return lastComponent(path, style).toString();
}

qsizetype nameStart(QStringView path, Style style)
{
    // Unlike baseName(), this trims nothing and ignores the root: "/a/b/" gives 5, and "C:a.txt"
    // gives 0.
    return lastSeparator(path, style) + 1;
}

QString directoryPart(QStringView path, Style style)
{
    path = trimTrailing(path, style);
    const qsizetype root = rootLength(path, style);
    const qsizetype cut = lastSeparator(path, style);
    // No separator lies beyond the root: "/b.txt" has root 1 and cut 0, which gives "/".
    if (cut < root)
        return root > 0 ? path.first(root).toString() : QStringLiteral(".");
    // Trimmed again for doubled separators: "/a//b" is cut to "/a/", then to "/a".
    return trimTrailing(path.first(cut), style).toString();
}

QString join(QStringView first, QStringView second, Style style)
{
    if (first.isEmpty())
        return second.toString();
    if (isSeparator(first.back(), style))
        return first + second;
    return first + separator(style) + second;
}

QString extension(QStringView path, Style style)
{
    const QStringView name = lastComponent(path, style);
    const qsizetype dot = extensionStart(name);
    return dot < 0 ? QString() : name.sliced(dot).toString();
}

bool hasExtension(QStringView path, Style style)
{
    return extensionStart(lastComponent(path, style)) >= 0;
}

QString nameWithoutExtension(QStringView path, Style style)
{
    const QStringView name = lastComponent(path, style);
    const qsizetype dot = extensionStart(name);
    return (dot < 0 ? name : name.first(dot)).toString();
}

} // namespace paths
