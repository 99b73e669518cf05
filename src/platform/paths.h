#pragma once

#include <QString>
#include <QStringView>

// Path text in the style of a platform: backslash-separated on Windows (where a
// forward slash is accepted too), slash-separated elsewhere. Every function
// takes the style so that both can be checked on any machine.
namespace paths {

enum class Style { windows, posix };

constexpr Style nativeStyle()
{
#ifdef Q_OS_WIN
    return Style::windows;
#else
    return Style::posix;
#endif
}

QChar separator(Style style = nativeStyle());

// The last component: "C:\a\b.txt" gives "b.txt".
QString baseName(QStringView path, Style style = nativeStyle());
// Where the text after the last separator starts: 0 without one; the
// path's length when it ends with one.
qsizetype nameStart(QStringView path, Style style = nativeStyle());
// The path without its last component: "/a/b.txt" gives "/a"; a bare name gives ".".
QString directoryPart(QStringView path, Style style = nativeStyle());
// Both parts with one separator between them; none is added when `first`
// already ends with one, and an empty `first` gives `second`.
QString join(QStringView first, QStringView second, Style style = nativeStyle());
// From the last dot of the last component to its end, dot included. Empty for
// "..", for a name without a dot and for one whose only dot leads (".gitignore").
QString extension(QStringView path, Style style = nativeStyle());
// Whether extension() is not empty, without making the text.
bool hasExtension(QStringView path, Style style = nativeStyle());
// The last component less its extension: "archive.tar.gz" gives "archive.tar".
QString nameWithoutExtension(QStringView path, Style style = nativeStyle());

} // namespace paths
