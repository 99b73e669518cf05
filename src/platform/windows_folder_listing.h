#pragma once

#include <QtGlobal>

#ifdef Q_OS_WIN

#include <QList>
#include <QString>

#include <string>

// The direct entries of a folder on Windows, listed with FindFirstFileExW.
// MinGW's std::filesystem cannot open a folder whose path passes 260
// characters, with or without the "\\?\" prefix: it lists the current folder
// instead. Listing here works at any depth and gives each entry's type
// without a second call, except for links, which are followed.
struct ListedName {
    QString name;
    bool isFile;  // a file, or a link to one
};

// `folder` as handed to Windows (nativePath()). Fills `entries` and returns
// 0, or returns the Win32 error code.
unsigned long listFolderEntries(const std::wstring &folder, QList<ListedName> &entries);

#endif
