// A Windows program that holds a file open as another program would (a
// screen recorder, a torrent client, a player), for the tests of moves: it
// opens the file for reading and writing with the sharing asked for, says
// "held" on its output and keeps the file open until its input closes.
//
// Usage: windows_hold_file <path> <no-delete|delete>
//        windows_hold_file <path> append <pause in ms> <writes>
//   no-delete  shares reading and writing, not deleting (or renaming)
//   delete     shares reading, writing and deleting
//   append     writes a new file as a download does: under its final name,
//              64 KiB at a time with the pause between writes (sharing
//              reading and writing), says "held" after the first write and
//              ends once it has closed the file. Each 8 bytes hold their own
//              offset, so a stretch lost or out of place shows.

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <vector>

namespace {

int appendSlowly(const wchar_t *path, DWORD pauseMs, int writes)
{
    const HANDLE file = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        std::printf("cannot open: %lu\n", GetLastError());
        return 1;
    }
    constexpr std::uint64_t writeSize = 64 * 1024;
    std::vector<char> chunk(writeSize);
    for (int write = 0; write < writes; ++write) {
        if (write > 0)
            Sleep(pauseMs);
        for (std::uint64_t at = 0; at < writeSize; at += 8) {
            const std::uint64_t offset = write * writeSize + at;
            std::memcpy(chunk.data() + at, &offset, 8);
        }
        DWORD written = 0;
        if (!WriteFile(file, chunk.data(), DWORD(writeSize), &written, nullptr) || written != writeSize)
            return 3;
        if (write == 0) {
            std::printf("held\n");
            std::fflush(stdout);
        }
    }
    return CloseHandle(file) ? 0 : 4;
}

} // namespace

int wmain(int argc, wchar_t *argv[])
{
    if (argc == 5 && std::wcscmp(argv[2], L"append") == 0)
        return appendSlowly(argv[1], DWORD(_wtoi(argv[3])), _wtoi(argv[4]));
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
