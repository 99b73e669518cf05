#pragma once

#include <QString>
#include <QStringView>

namespace paths {

// The form in which Windows takes a path of any length, past the old limit
// of 260 characters: "C:\a\b" becomes "\\?\C:\a\b" and "\\server\share\a"
// becomes "\\?\UNC\server\share\a". The prefix turns off Windows' own
// clean-up of the path, so that clean-up is done here: forward slashes become
// backslashes, doubled separators and "." components go, ".." takes away the
// component before it (never the drive or the share). Paths that already
// carry a "\\?\" or "\\.\" prefix come back unchanged, and so do relative
// paths ("a\b", "\a", "C:a"), which Windows resolves against the current
// folder and which have no prefixed form.
// Pure text: compiled and tested on every platform.
QString toWindowsLongPath(QStringView path);

} // namespace paths
