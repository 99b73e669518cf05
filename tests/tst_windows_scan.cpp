#include "test_support.h"

#include <QHash>
#include <QScopeGuard>
#include <QTest>

#include <atomic>
#include <cstring>
#include <map>
#include <string>

#include <windows.h>
#include <winioctl.h>

using namespace Qt::StringLiterals;

// The Windows scan measures a folder's files from its listing: every entry
// that FindFirstFileExW and FindNextFileW give carries its size, so no file
// is opened or asked about by its path, except a link, whose entry tells of
// the link and not of its file. The calls the engine makes are counted where
// it makes them: this program's own import table, in which the engine's
// calls to kernel32 are looked up, is pointed at counting stand-ins that
// pass each call on. A Windows program only; the Windows check
// (scripts/windows-check.sh) runs it under Wine.

namespace {

// What a listed entry is shown as instead: a link, as Windows lists one
// (the link's own entry: reparse point, no size). Wine makes no reparse
// points (CreateSymbolicLinkW does nothing there, FSCTL_SET_REPARSE_POINT is
// refused), so a link is shown by listing a real file or folder as one:
// opened through its name, it then gives what a link would lead to.
struct ShownAs {
    std::wstring name;        // the entry's name in the listing
    DWORD addedAttributes = FILE_ATTRIBUTE_REPARSE_POINT;
};
// By the real entry's name; written before a scan, read by its listing.
std::map<std::wstring, ShownAs> shownEntries;

std::atomic_int byPathCalls{0};  // questions about one file by its path, and opens
std::atomic_int opens{0};        // CreateFileW alone
std::atomic_int listings{0};     // FindFirstFileExW

template <typename Function>
Function original(const char *name)
{
    return reinterpret_cast<Function>(reinterpret_cast<void *>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), name)));
}

void showAsListed(WIN32_FIND_DATAW &found)
{
    const auto shown = shownEntries.find(found.cFileName);
    if (shown == shownEntries.end())
        return;
    wcsncpy_s(found.cFileName, MAX_PATH, shown->second.name.c_str(), _TRUNCATE);
    found.dwFileAttributes |= shown->second.addedAttributes;
    found.nFileSizeHigh = 0;
    found.nFileSizeLow = 0;
}

HANDLE WINAPI countedFindFirstFileExW(LPCWSTR pattern, FINDEX_INFO_LEVELS level, LPVOID data,
                                      FINDEX_SEARCH_OPS search, LPVOID filter, DWORD flags)
{
    ++listings;
    static const auto call = original<decltype(&FindFirstFileExW)>("FindFirstFileExW");
    const HANDLE handle = call(pattern, level, data, search, filter, flags);
    if (handle != INVALID_HANDLE_VALUE)
        showAsListed(*static_cast<WIN32_FIND_DATAW *>(data));
    return handle;
}

BOOL WINAPI countedFindNextFileW(HANDLE search, LPWIN32_FIND_DATAW data)
{
    static const auto call = original<decltype(&FindNextFileW)>("FindNextFileW");
    const BOOL found = call(search, data);
    if (found)
        showAsListed(*data);
    return found;
}

BOOL WINAPI countedGetFileAttributesExW(LPCWSTR name, GET_FILEEX_INFO_LEVELS level, LPVOID data)
{
    ++byPathCalls;
    static const auto call = original<decltype(&GetFileAttributesExW)>("GetFileAttributesExW");
    return call(name, level, data);
}

DWORD WINAPI countedGetFileAttributesW(LPCWSTR name)
{
    ++byPathCalls;
    static const auto call = original<decltype(&GetFileAttributesW)>("GetFileAttributesW");
    return call(name);
}

HANDLE WINAPI countedCreateFileW(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                 DWORD disposition, DWORD flags, HANDLE from)
{
    ++byPathCalls;
    ++opens;
    static const auto call = original<decltype(&CreateFileW)>("CreateFileW");
    return call(name, access, share, security, disposition, flags, from);
}

// Points every slot of this program's import table for kernel32's `name`
// at `replacement`; the number of addresses changed.
int replaceImport(const char *name, void *replacement)
{
    auto *base = reinterpret_cast<BYTE *>(GetModuleHandleW(nullptr));
    const auto *nt = reinterpret_cast<const IMAGE_NT_HEADERS *>(
        base + reinterpret_cast<const IMAGE_DOS_HEADER *>(base)->e_lfanew);
    const IMAGE_DATA_DIRECTORY &imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    int replaced = 0;
    for (auto *library = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR *>(base + imports.VirtualAddress);
         library->Name != 0; ++library) {
        if (_stricmp(reinterpret_cast<const char *>(base + library->Name), "kernel32.dll") != 0
            || library->OriginalFirstThunk == 0)
            continue;
        auto *names = reinterpret_cast<IMAGE_THUNK_DATA *>(base + library->OriginalFirstThunk);
        auto *addresses = reinterpret_cast<IMAGE_THUNK_DATA *>(base + library->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++addresses) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal))
                continue;
            const auto *byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME *>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char *>(byName->Name), name) != 0)
                continue;
            DWORD protection = 0;
            VirtualProtect(&addresses->u1.Function, sizeof addresses->u1.Function, PAGE_READWRITE, &protection);
            addresses->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
            VirtualProtect(&addresses->u1.Function, sizeof addresses->u1.Function, protection, &protection);
            ++replaced;
        }
    }
    return replaced;
}

// The calls one scan made.
struct ScanCalls {
    int byPath = 0;
    int opens = 0;
    int listings = 0;
};

// The file's size as an open handle on it tells it, not through any listing.
qint64 sizeByHandle(const QString &path)
{
    const HANDLE file = CreateFileW(reinterpret_cast<const wchar_t *>(path.utf16()), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return -1;
    LARGE_INTEGER size{};
    const bool known = GetFileSizeEx(file, &size);
    CloseHandle(file);
    return known ? size.QuadPart : -1;
}

// Makes `path` a file of `size` bytes, most of them never written (sparse
// where the file system can), so that sizes past 4 GiB cost no disk.
bool makeFileOfSize(const QString &path, qint64 size)
{
    const HANDLE file = CreateFileW(reinterpret_cast<const wchar_t *>(path.utf16()), GENERIC_READ | GENERIC_WRITE,
                                    0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD returned = 0;
    DeviceIoControl(file, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr);
    LARGE_INTEGER end{};
    end.QuadPart = size;
    DWORD written = 0;
    bool ok = true;
    if (size > 0) {
        // The last byte written, the rest left to the file system.
        end.QuadPart = size - 1;
        ok = SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && WriteFile(file, "x", 1, &written, nullptr)
            && written == 1;
    }
    CloseHandle(file);
    return ok;
}

} // namespace

class TestWindowsScan : public QObject
{
    Q_OBJECT

    // The sizes that the scan of `folder` planned, by file name, and the calls it made.
    static QHash<QString, qint64> scan(const QString &folder, ScanCalls &calls)
    {
        SortingProvider provider;
        const int byPathBefore = byPathCalls, opensBefore = opens, listingsBefore = listings;
        if (!selectAndScan(provider, folder))
            qFatal("the scan of %s did not end", qPrintable(folder));
        calls = {byPathCalls - byPathBefore, opens - opensBefore, listings - listingsBefore};
        if (!provider.statusMessage().endsWith(u" files found"_s))
            qFatal("the scan of %s failed: %s", qPrintable(folder), qPrintable(provider.statusMessage()));
        QHash<QString, qint64> sizes;
        for (const FileMoveOperation &planned : provider.previewOperations())
            sizes.insert(planned.fileName(), planned.size());
        return sizes;
    }

    // The calls of a scan of an empty folder: the folder's own questions.
    ScanCalls emptyFolder;

private Q_SLOTS:
    void initTestCase()
    {
        const std::pair<const char *, void *> standIns[] = {
            {"FindFirstFileExW", reinterpret_cast<void *>(&countedFindFirstFileExW)},
            {"FindNextFileW", reinterpret_cast<void *>(&countedFindNextFileW)},
            {"GetFileAttributesExW", reinterpret_cast<void *>(&countedGetFileAttributesExW)},
            {"GetFileAttributesW", reinterpret_cast<void *>(&countedGetFileAttributesW)},
            {"CreateFileW", reinterpret_cast<void *>(&countedCreateFileW)},
        };
        for (const auto &[name, standIn] : standIns)
            QVERIFY2(replaceImport(name, standIn) > 0, name);
        Fixture empty;
        scan(empty.path(), emptyFolder);
        // The stand-ins see the engine's calls: its folder test and its listing.
        QVERIFY(emptyFolder.byPath > 0);
        QCOMPARE(emptyFolder.listings, 1);
    }

    // However many files a folder holds, the scan asks about none of them
    // by path: it makes the calls of an empty folder and lists once. Each
    // file keeps its own size when files left where they are drop out of
    // the listing around it.
    void noFileIsAskedAbout()
    {
        Fixture folder;
        QHash<QString, qint64> expected;
        for (int i = 0; i < 40; ++i) {
            const QString name = u"file %1.%2"_s.arg(i).arg(i % 2 ? u"jpg" : u"pdf");
            folder.write(name, QByteArray(i, 'x'));
            expected.insert(name, i);
        }
        folder.write(u"README"_s, "no extension");
        folder.write(u"Documents/earlier.pdf"_s, "a category folder");
        for (const QString &leftAlone : {u"desktop.ini"_s, u"~$file 3.pdf"_s, u"movie.mp4.part"_s, u"movie.mp4"_s})
            folder.write(leftAlone, QByteArray(1000, 'l'));
        ScanCalls calls;
        const QHash<QString, qint64> sizes = scan(folder.path(), calls);
        QCOMPARE(sizes, expected);
        QCOMPARE(calls.byPath, emptyFolder.byPath);
        QCOMPARE(calls.opens, emptyFolder.opens);
        QCOMPARE(calls.listings, 1);
    }

    // The listing's sizes are the files' own, as a handle on each tells them.
    void sizesAreTheFilesOwn_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::newRow("empty") << qint64(0);
        QTest::newRow("one byte") << qint64(1);
        QTest::newRow("a cluster and one") << qint64(4097);
        QTest::newRow("past 4 GiB") << (qint64(5) << 30) + 3;
    }

    void sizesAreTheFilesOwn()
    {
        QFETCH(qint64, size);
        Fixture folder;
        const QString path = folder.path(u"measured.bin"_s);
        QVERIFY(makeFileOfSize(path, size));
        folder.write(u"beside.txt"_s, "abc");
        QCOMPARE(sizeByHandle(path), size);
        ScanCalls calls;
        const QHash<QString, qint64> sizes = scan(folder.path(), calls);
        QCOMPARE(sizes.value(u"measured.bin"_s, -1), size);
        QCOMPARE(sizes.value(u"beside.txt"_s, -1), 3);
        QCOMPARE(calls.byPath, emptyFolder.byPath);
    }

    // A file that another program holds open is planned like any other. One
    // written while the scan lists it may be shown with the size its folder
    // entry had before: NTFS brings an entry's size up to date lazily (at
    // the latest when the file is closed). Wine shows the bytes written.
    void heldFilesArePlanned()
    {
        Fixture folder;
        const QString written = folder.write(u"recording.mp4"_s);
        const QString locked = folder.write(u"locked.pdf"_s, "0123456789");
        const HANDLE writer = CreateFileW(reinterpret_cast<const wchar_t *>(written.utf16()), GENERIC_WRITE,
                                          FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        const HANDLE holder = CreateFileW(reinterpret_cast<const wchar_t *>(locked.utf16()), GENERIC_READ, 0,
                                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        QVERIFY(writer != INVALID_HANDLE_VALUE && holder != INVALID_HANDLE_VALUE);
        const QByteArray bytes(100'000, 'v');
        DWORD done = 0;
        const bool wrote = WriteFile(writer, bytes.constData(), DWORD(bytes.size()), &done, nullptr);
        ScanCalls calls;
        const QHash<QString, qint64> sizes = scan(folder.path(), calls);
        CloseHandle(writer);
        CloseHandle(holder);
        QVERIFY(wrote && done == DWORD(bytes.size()));
        QVERIFY2(sizes.value(u"recording.mp4"_s, -1) >= 0 && sizes.value(u"recording.mp4"_s) <= bytes.size(),
                 qPrintable(QString::number(sizes.value(u"recording.mp4"_s, -1))));
        QCOMPARE(sizes.value(u"locked.pdf"_s, -1), 10);
        QCOMPARE(calls.byPath, emptyFolder.byPath);
    }

    // A link is opened once, through to what it leads to: a link to a file
    // is planned with that file's size (its own entry says 0); one that
    // leads nowhere, or to a folder, is not a file and is not planned.
    void linksAreOpenedOnce_data()
    {
        QTest::addColumn<QString>("leadsTo");  // what the link's name opens: "file", "folder" or "nothing"
        QTest::addColumn<qint64>("plannedSize");  // -1: not planned
        QTest::newRow("to a file") << u"file"_s << qint64(7);
        QTest::newRow("to a folder") << u"folder"_s << qint64(-1);
        QTest::newRow("leading nowhere") << u"nothing"_s << qint64(-1);
    }

    void linksAreOpenedOnce()
    {
        QFETCH(QString, leadsTo);
        QFETCH(qint64, plannedSize);
        Fixture folder;
        // Listed as they are again before the folder is removed.
        const auto listedAsTheyAre = qScopeGuard([] { shownEntries.clear(); });
        folder.write(u"plain.txt"_s, "abc");
        if (leadsTo == u"file"_s) {
            folder.write(u"link.txt"_s, "7 bytes");
            shownEntries[L"link.txt"] = {L"link.txt"};
        } else if (leadsTo == u"folder"_s) {
            folder.write(u"link.txt/inside.txt"_s, "a folder");
            shownEntries[L"link.txt"] = {L"link.txt"};
        } else {
            // Listed under a name that opens nothing, as a dangling link.
            folder.write(u"entry of the dangling link"_s, "unseen");
            shownEntries[L"entry of the dangling link"] = {L"link.txt"};
        }
        ScanCalls calls;
        const QHash<QString, qint64> sizes = scan(folder.path(), calls);
        QCOMPARE(sizes.value(u"link.txt"_s, -1), plannedSize);
        QCOMPARE(sizes.value(u"plain.txt"_s, -1), 3);
        QCOMPARE(sizes.size(), plannedSize >= 0 ? 2 : 1);
        QCOMPARE(calls.opens, emptyFolder.opens + 1);
        QCOMPARE(calls.byPath, emptyFolder.byPath + 1);
    }
};

QTEST_GUILESS_MAIN(TestWindowsScan)
#include "tst_windows_scan.moc"
