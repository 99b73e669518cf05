/*
 * Lists a folder's direct entries through one Win32 search and tells files from the rest by the
 * attributes the search already returns. Only a reparse point costs an extra open, made by
 * linkLeadsToFile() on the folder prefix plus the entry's name. Entries are appended as they are
 * found, so an error midway leaves the earlier ones in the list.
 */
#include "platform/windows_folder_listing.h"

#ifdef Q_OS_WIN

#include <windows.h>

#include <string_view>

namespace {

// Where a link (a reparse point) leads, the way the system follows it when
// the file is opened: a file there counts as a file; a dangling link does not.
bool linkLeadsToFile(const std::wstring &path)
{
    // Without FILE_FLAG_BACKUP_SEMANTICS a link to a folder could not be opened; leaving out
    // FILE_FLAG_OPEN_REPARSE_POINT makes the open follow the link.
    const HANDLE handle = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION information{};
    const bool isFile = GetFileInformationByHandle(handle, &information)
        && !(information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    CloseHandle(handle);
    return isFile;
}

} // namespace

unsigned long listFolderEntries(const std::wstring &folder, QList<ListedName> &entries)
{
    std::wstring prefix = folder;
    // "C:\" is kept and gives "C:\*", while "C:\a" gains a separator and gives "C:\a\*".
    if (!prefix.empty() && prefix.back() != L'\\' && prefix.back() != L'/')
        prefix += L'\\';
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileExW((prefix + L'*').c_str(), FindExInfoBasic, &found,
                                           FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (search == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        // An empty drive root has no "." and ".." to find.
        return error == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : error;
    }
    DWORD error = ERROR_SUCCESS;
    for (;;) {
        const std::wstring_view name(found.cFileName);
        if (name != L"." && name != L"..") {
            const DWORD attributes = found.dwFileAttributes;
            bool isFile = !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE));
            if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
                isFile = linkLeadsToFile(prefix + found.cFileName);
            entries.append({QString::fromWCharArray(name.data(), qsizetype(name.size())), isFile});
        }
        if (!FindNextFileW(search, &found)) {
            // Read before FindClose(), which may overwrite the thread's last error; a listing that
            // ran to its end gives ERROR_NO_MORE_FILES here.
            error = GetLastError();
            break;
        }
    }
    FindClose(search);
    return error == ERROR_NO_MORE_FILES ? ERROR_SUCCESS : error;
}

#endif
