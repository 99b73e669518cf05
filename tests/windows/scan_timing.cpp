// Times the engine's scan of one large folder on Windows (or under Wine), as
// the window starts it: the folder chosen, the scan run to its end. The
// benchmark (bench/) measures on Linux against plain loops of Linux calls;
// this program is its Windows counterpart for the scan alone, to compare two
// builds of the engine on the same folder. Not a test: it asserts no timing.
//
// Usage: windows_scan_timing <folder> <files> <rounds>
//   Writes <files> files into <folder> when it does not exist yet (mixed
//   extensions, some without one, sizes from 0 to 4095 bytes), then scans it
//   <rounds> times and prints each round and the median, in milliseconds.
//   Under Wine, writing that many files from a Windows program takes many
//   minutes (each new name is looked for in the whole folder, in any letter
//   case); writing them from Linux into the prefix's drive_c is quicker.

#include "test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr std::array<const char16_t *, 10> extensions{u".jpg", u".pdf", u".mp4", u".zip", u".mp3",
                                                      u".cpp", u".exe", u".xyz", u"", u".docx"};

bool writeFiles(const QString &folder, int count)
{
    if (!QDir().mkpath(folder))
        return false;
    const QByteArray bytes(4096, 'b');
    for (int i = 0; i < count; ++i) {
        QFile file(QDir(folder).filePath(u"file %1%2"_s.arg(i, 6, 10, QChar(u'0'))
                                             .arg(QString::fromUtf16(extensions[std::size_t(i) % extensions.size()]))));
        if (!file.open(QIODevice::NewOnly) || file.write(bytes.constData(), (i * 37) % 4096) < 0)
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4) {
        std::fprintf(stderr, "usage: windows_scan_timing <folder> <files> <rounds>\n");
        return 2;
    }
    const QString folder = QDir::toNativeSeparators(args.at(1));
    const int count = args.at(2).toInt();
    const int rounds = args.at(3).toInt();
    if (!QDir(folder).exists() && !writeFiles(folder, count)) {
        std::fprintf(stderr, "cannot write the files into %s\n", qPrintable(folder));
        return 1;
    }

    std::vector<double> times;
    qsizetype planned = -1;
    for (int round = 0; round < rounds; ++round) {
        SortingProvider provider;
        QElapsedTimer clock;
        clock.start();
        provider.setSelectedFolder(folder);
        while (provider.isScanning())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        times.push_back(double(clock.nsecsElapsed()) / 1e6);
        planned = provider.previewOperations().size();
        std::printf("round %d: %.1f ms, %s\n", round + 1, times.back(), qPrintable(provider.statusMessage()));
    }
    std::sort(times.begin(), times.end());
    std::printf("scan of %d files (%lld planned): median %.1f ms over %d rounds\n", count, qlonglong(planned),
                times.empty() ? 0.0 : times[times.size() / 2], rounds);
    return 0;
}
