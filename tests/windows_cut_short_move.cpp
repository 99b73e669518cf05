// A Windows program that moves a file as the file layer moves it to another
// volume, and ends the instant the copy has its final name, before the
// original is removed: a crash, a kill or a power cut at the hand-over, for
// the tests of the run that comes after.
//
// Usage: windows_cut_short_move <from> <to>
// Exit code: 42 when it ended at the hand-over, 1 when the move failed first.

#include "platform/file_system_error.h"
#include "platform/local_file_system.h"

#include <QString>

#include <windows.h>

namespace {

constexpr UINT endedAtTheHandOver = 42;

void endNow()
{
    TerminateProcess(GetCurrentProcess(), endedAtTheHandOver);
}

} // namespace

int wmain(int argc, wchar_t *argv[])
{
    if (argc != 3)
        return 2;
    LocalFileSystem disk(&endNow);
    try {
        disk.moveByCopy(QString::fromWCharArray(argv[1]), QString::fromWCharArray(argv[2]));
    } catch (const FileSystemError &) {
    }
    return 1;
}
