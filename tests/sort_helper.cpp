// A second process for the tests that need one: a sort run as another user
// (to meet a refusal the system really makes), or a sort to be killed half-way.
//
//   varnel_sort_helper <folder> [user | --and-unsort]
//
// Chooses <folder>, scans it and sorts it for real on the local disk, then
// prints the final status line, and the files not moved with their reasons
// (the status line's tooltip) on the error output. With [user], first becomes
// that user (the caller must be root). With --and-unsort, unsorts it again afterwards and
// prints that status line too (for counting a run's system calls).

#include "platform/local_file_system.h"
#include "platform/native_path.h"
#include "providers/sorting_provider.h"
#include "test_support.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstring>

#ifdef Q_OS_UNIX
#include <grp.h>
#include <pwd.h>
#include <unistd.h>
#endif

int main(int argc, char **argv)
{
    if (argc < 2 || argc > 3)
        return 2;
    const bool andUnsort = argc == 3 && std::strcmp(argv[2], "--and-unsort") == 0;
    if (argc == 3 && !andUnsort) {
#ifdef Q_OS_UNIX
        // Before anything else runs, so that no thread keeps root's rights.
        const passwd *user = ::getpwnam(argv[2]);
        if (!user || ::setgroups(0, nullptr) != 0 || ::setgid(user->pw_gid) != 0 || ::setuid(user->pw_uid) != 0)
            return 3;
#else
        return 3;
#endif
    }
    QCoreApplication app(argc, argv);
    SortingProvider provider(std::make_shared<LocalFileSystem>());
    provider.toggleDryRun(false);
#ifdef Q_OS_WIN
    const QString folder = QCoreApplication::arguments().at(1);
#else
    const QString folder = pathFromNative(argv[1], qsizetype(std::strlen(argv[1])));  // its bytes as they are
#endif
    if (!selectAndScan(provider, folder))
        return 4;
    await(provider.sortFiles());
    std::printf("%s\n", provider.statusMessage().toUtf8().constData());
    std::fprintf(stderr, "%s\n", provider.failureDetails().toUtf8().constData());
    if (andUnsort) {
        await(provider.unsortFiles());
        std::printf("%s\n", provider.statusMessage().toUtf8().constData());
    }
    return 0;
}
