// A Windows program that holds a file open as another program would (a
// screen recorder, a torrent client, a player), for the tests of moves: it
// opens the file for reading and writing with the sharing asked for, says
// "held" on its output and keeps the file open until its input closes.
//
// Usage: windows_hold_file <path> <no-delete|delete>
//   no-delete  shares reading and writing, not deleting (or renaming)
//   delete     shares reading, writing and deleting

#include <windows.h>

#include <cstdio>
#include <cwchar>

int wmain(int argc, wchar_t *argv[])
{
    if (argc != 3)
        return 2;
    DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
    if (std::wcscmp(argv[2], L"delete") == 0)
        share |= FILE_SHARE_DELETE;
    const HANDLE file = CreateFileW(argv[1], GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        std::printf("cannot open: %lu\n", GetLastError());
        return 1;
    }
    std::printf("held\n");
    std::fflush(stdout);
    char buffer[64];
    DWORD read = 0;
    while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &read, nullptr) && read > 0) {
    }
    CloseHandle(file);
    return 0;
}
