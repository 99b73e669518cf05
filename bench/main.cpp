// Varnel's benchmark: scan, sort and unsort by the engine against three
// floors in a plain loop (the calls the engine once made, with absolute paths
// and relative to open folder handles, and the fewest calls that do the
// work), on four identical generated folders, taking turns over several rounds. With --window the app's real window is
// loaded offscreen for every round and redraws as the engine runs, and its
// frames are counted. The last line printed is for machines: bench N=...
// mode=... scan=... sort=... unsort=... stall_ms=... bytes_per_file=...
// rel_scan=... rel_sort=... rel_unsort=... min_scan=... min_sort=... min_unsort=...
// (ratios are medians: engine over the absolute-path floor, over the
// folder-relative floor, and over the fewest-calls floor).

#include "bench_options.h"
#include "bench_window.h"
#include "engine_run.h"
#include "fewest_calls_run.h"
#include "file_set.h"
#include "floor_run.h"
#include "relative_floor_run.h"
#include "phase_stats.h"
#include "heartbeat.h"
#include "memory_probe.h"

#include "models/file_category.h"
#include "providers/sorting_provider.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <cstring>
#include <stdexcept>
#include <QtQml/QQmlExtensionPlugin>

// The QML module is linked statically, so its plugin has to be imported by name to be part of the
// executable.
Q_IMPORT_QML_PLUGIN(VarnelPlugin)

using namespace Qt::StringLiterals;

namespace {

QByteArray loadAverage()
{
    QFile file(u"/proc/loadavg"_s);
    if (!file.open(QIODevice::ReadOnly))
        return "unknown";
    return file.readAll().split(' ').mid(0, 3).join(' ');
}

// A floor's results must be those the generated files call for, or its
// times would not be a fair comparison.
template <typename Floor>
void checkFloorSort(const Floor &floor, const FileSet &files)
{
    if (floor.movedCount() != files.plannedCount() || floor.failedCount() != 0
        || floor.numberedCount() != files.numberedCount())
        throw std::runtime_error("the floor's sort did not move the generated files as planned");
    // The totals would not show files moved into the wrong folder, so each category is compared as
    // well. A folder without an entry in the counts is read as having received no files.
    for (const FileCategoryConfig *row : FileCategoryConfig::allCategories()) {
        const auto found = floor.folderCounts().find(row->folderName.toStdString());
        const std::int64_t moved = found == floor.folderCounts().end() ? 0 : found->second;
        if (moved != files.categoryCounts().value(row->name, 0))
            throw std::runtime_error("the floor moved a different number of files into " + row->folderName.toStdString());
    }
}

// Takes one floor through scan, sort and unsort on a folder that holds the generated files in
// their unsorted places. The order is fixed: sort moves what the scan planned, and unsort moves
// back what sort moved. The checks stand between the timed stretches, so no phase pays for them. A
// failed check throws and ends the whole benchmark, as later rounds would have no valid floor to
// compare with.
template <typename Floor>
FloorRound runFloor(const std::string &folder, const FileSet &files)
{
    // The engine's run starts with the freed heap given back, for its memory
    // figure; so does each floor's, or the engine alone would pay for the
    // fresh pages its first lists are written to.
    memory_probe::giveBackFreedHeap();
    Floor floor(folder);
    FloorRound round;
    double cpu = 0;
    // The disk is settled before the CPU time is read, so the sync is not charged to the phase
    // that follows.
    const auto startPhase = [&cpu] {
        settleDisk();
        cpu = processCpuSeconds();
    };
    const auto cpuUsed = [&cpu] { return processCpuSeconds() - cpu; };
    startPhase();
    round.seconds[0] = floor.scan();
    round.cpuSeconds[0] = cpuUsed();
    // This has to be checked before sort(): RelativeFloorRun, for one, empties its plan there.
    if (floor.plannedCount() != files.plannedCount())
        throw std::runtime_error("the floor's scan planned a different number of files");
    startPhase();
    round.seconds[1] = floor.sort();
    round.cpuSeconds[1] = cpuUsed();
    checkFloorSort(floor, files);
    startPhase();
    round.seconds[2] = floor.unsort();
    round.cpuSeconds[2] = cpuUsed();
    // Unsort closes with a scan of its own, so a full plan shows that the files are back where a
    // scan finds them.
    if (floor.failedCount() != 0 || floor.plannedCount() != files.plannedCount())
        throw std::runtime_error("the floor's unsort did not move every file back");
    return round;
}

// Resets the folder and then verifies it; an empty string from verify() means no difference. It
// runs before the first round and after each one, so every round starts from a checked folder.
void restore(const FileSet &files, const std::filesystem::path &folder)
{
    files.reset(folder);
    const std::string difference = files.verify(folder);
    if (!difference.empty())
        throw std::runtime_error(folder.string() + ": " + difference);
}

double ms(double seconds)
{
    return seconds * 1000;
}

// Looks at argv directly because the answer decides which application class is built, while
// BenchOptions gets its arguments from that application and so comes too late.
bool asksForWindow(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--window") == 0)
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char *argv[])
{
    // The window needs a GUI application, made before anything else; the
    // headless run does without.
    const bool withWindow = asksForWindow(argc, argv);
    // This comes before the application is built because QGuiApplication chooses its platform
    // plugin from the environment during construction.
    if (withWindow)
        BenchWindow::prepareEnvironment();
    const std::unique_ptr<QCoreApplication> app =
        withWindow ? std::make_unique<QGuiApplication>(argc, argv) : std::make_unique<QCoreApplication>(argc, argv);
    if (withWindow)
        BenchWindow::configureApplication();
    const auto options = BenchOptions::parse(app->arguments());
    // Exit code 2 means that the benchmark never started, here or for want of a temporary folder;
    // 1 means that it failed on the way.
    if (!options)
        return 2;

    // The six X are replaced to make a unique name. The folder and all it holds are deleted when
    // this object goes out of scope, unless the catch block turns that off.
    QTemporaryDir work(options->parentFolder + u"/varnel-bench-XXXXXX"_s);
    if (!work.isValid()) {
        std::fprintf(stderr, "cannot make a temporary folder in %s\n", qPrintable(options->parentFolder));
        return 2;
    }
    // encodeName() gives the path in the bytes the file system uses, and absolute() covers a
    // parent folder given as a relative path.
    const std::filesystem::path root = std::filesystem::absolute(QFile::encodeName(work.path()).toStdString());
    // All four are created side by side below one root, so every contender works on the same file
    // system.
    const std::filesystem::path floorFolder = root / "floor";
    const std::filesystem::path relativeFloorFolder = root / "floor-relative";
    const std::filesystem::path fewestFloorFolder = root / "floor-fewest";
    const std::filesystem::path engineFolder = root / "engine";
    const char *mode = options->window ? "window" : "headless";

    try {
        const FileSet files(options->files, options->seed);
        for (const auto &folder : {floorFolder, relativeFloorFolder, fewestFloorFolder, engineFolder}) {
            std::filesystem::create_directory(folder);
            files.write(folder);
            restore(files, folder);
        }
        std::printf("Varnel bench: N=%lld files (%lld planned, %lld numbered), %d rounds, %s, in %s\n",
                    (long long)files.fileCount(), (long long)files.plannedCount(),
                    (long long)files.numberedCount(), options->rounds, mode, root.c_str());
        std::printf("load average at start: %s\n", loadAverage().constData());
        // Output to a pipe or a file is buffered, so without the flush the progress would show up
        // late.
        std::fflush(stdout);

        // The heartbeat, the windows and the engine runs share this clock, so their readings have
        // the same zero point. It is declared before the heartbeat, which keeps a reference to it,
        // and is therefore destroyed after it.
        QElapsedTimer clock;
        clock.start();
        // The floors block this thread without an event loop, so the timer cannot tick while they
        // run. beginPhase() must be called before a measured phase, or that gap would count as a
        // stall.
        UiHeartbeat heartbeat(clock);
        std::vector<FloorRound> floorRounds;
        std::vector<FloorRound> relativeFloorRounds;
        std::vector<FloorRound> fewestFloorRounds;
        std::vector<EngineRound> engineRounds;

        for (int r = 0; r < options->rounds; ++r) {
            // Each round another one goes first, so none always meets a
            // warmer cache: floor, relative floor, fewest calls, engine;
            // then relative floor, fewest calls, engine, floor; and so on.
            for (int turn = 0; turn < 4; ++turn) {
                // In the second round r is 1 and the turns 0 to 3 pick runners 1, 2, 3 and 0. Over
                // four rounds each runner has every position once.
                const int runner = (turn + r) % 4;
                if (runner == 0) {
                    floorRounds.push_back(runFloor<FloorRun>(floorFolder.string(), files));
                } else if (runner == 1) {
                    // The object lives for this run only, so it opens its folder handles anew each
                    // round, within the timed phases.
                    relativeFloorRounds.push_back(runFloor<RelativeFloorRun>(relativeFloorFolder.string(), files));
                } else if (runner == 2) {
                    fewestFloorRounds.push_back(runFloor<FewestCallsRun>(fewestFloorFolder.string(), files));
                } else {
                    // A new holder every round, and with it a new window.
                    std::unique_ptr<BenchWindow> window;
                    // Exactly one of the two is set: a window brings its own provider, and a
                    // headless run makes a bare one. Both are declared before the engine run that
                    // is given the provider, so they outlive it.
                    std::unique_ptr<SortingProvider> ownProvider;
                    if (options->window)
                        window = std::make_unique<BenchWindow>(clock);
                    else
                        ownProvider = std::make_unique<SortingProvider>();
                    EngineRun engine(window ? window->provider() : *ownProvider, files, clock, heartbeat);
                    // The pointer is null in a headless run.
                    engine.setWindow(window.get());
                    engineRounds.push_back(engine.run(QFile::decodeName(engineFolder.c_str())));
                    // The engine reports a failed check as text; throwing it here sends it down
                    // the same path as a floor's failure.
                    if (!engineRounds.back().problem.isEmpty())
                        throw std::runtime_error(engineRounds.back().problem.toStdString());
                }
            }
            // A difference in any folder throws, so the line below, which ends in "every file
            // restored", is printed only when all four passed.
            for (const auto &folder : {floorFolder, relativeFloorFolder, fewestFloorFolder, engineFolder})
                restore(files, folder);

            // Each contender ran once in this round, so the last entry of each list belongs to it.
            const FloorRound &f = floorRounds.back();
            const FloorRound &rf = relativeFloorRounds.back();
            const FloorRound &mf = fewestFloorRounds.back();
            const EngineRound &e = engineRounds.back();
            std::printf("round %d (scan/sort/unsort): floor %.0f/%.0f/%.0f ms (cpu %.0f/%.0f/%.0f), "
                        "relative floor %.0f/%.0f/%.0f ms (cpu %.0f/%.0f/%.0f), "
                        "fewest-calls floor %.0f/%.0f/%.0f ms (cpu %.0f/%.0f/%.0f), "
                        "engine %.0f/%.0f/%.0f ms (cpu %.0f/%.0f/%.0f), longest stall %.1f/%.1f/%.1f ms, "
                        "peak memory +%.1f MB; every file restored\n",
                        r + 1, ms(f.seconds[0]), ms(f.seconds[1]), ms(f.seconds[2]), ms(f.cpuSeconds[0]),
                        ms(f.cpuSeconds[1]), ms(f.cpuSeconds[2]), ms(rf.seconds[0]), ms(rf.seconds[1]),
                        ms(rf.seconds[2]), ms(rf.cpuSeconds[0]), ms(rf.cpuSeconds[1]), ms(rf.cpuSeconds[2]),
                        ms(mf.seconds[0]), ms(mf.seconds[1]), ms(mf.seconds[2]), ms(mf.cpuSeconds[0]),
                        ms(mf.cpuSeconds[1]), ms(mf.cpuSeconds[2]),
                        ms(e.seconds[0]), ms(e.seconds[1]),
                        ms(e.seconds[2]), ms(e.cpuSeconds[0]), ms(e.cpuSeconds[1]), ms(e.cpuSeconds[2]),
                        e.stallNs[0] / 1e6, e.stallNs[1] / 1e6, e.stallNs[2] / 1e6,
                        e.peakGrowthBytes / 1048576.0);
            std::fflush(stdout);
        }

        std::array<double, phaseCount> ratio{};
        std::array<double, phaseCount> relativeRatio{};
        std::array<double, phaseCount> fewestRatio{};
        double longestStallMs = 0;
        // Stays at -1 when no round could measure its growth; otherwise the largest growth of all
        // rounds counts.
        std::int64_t peakGrowth = -1;
        for (const EngineRound &e : engineRounds)
            peakGrowth = std::max(peakGrowth, e.peakGrowthBytes);

        std::printf("\n| phase | floor | relative floor | fewest-calls floor | engine | engine/floor "
                    "| engine/relative floor | engine/fewest-calls floor | longest UI stall | notifications "
                    "| frames drawn |\n");
        std::printf("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
        for (Phase phase : allPhases) {
            // The enum values 0, 1 and 2 serve as indexes into the arrays of each round.
            const auto i = std::size_t(phase);
            std::vector<double> floorTimes;
            std::vector<double> relativeFloorTimes;
            std::vector<double> fewestFloorTimes;
            std::vector<double> engineTimes;
            double stallMs = 0;
            for (const FloorRound &f : floorRounds)
                floorTimes.push_back(f.seconds[i]);
            for (const FloorRound &f : relativeFloorRounds)
                relativeFloorTimes.push_back(f.seconds[i]);
            for (const FloorRound &f : fewestFloorRounds)
                fewestFloorTimes.push_back(f.seconds[i]);
            for (const EngineRound &e : engineRounds) {
                engineTimes.push_back(e.seconds[i]);
                // Stalls keep their worst round, while times are reduced to a median, which a
                // single disturbed round hardly moves.
                stallMs = std::max(stallMs, e.stallNs[i] / 1e6);
            }
            const double floorMedian = median(floorTimes);
            const double relativeFloorMedian = median(relativeFloorTimes);
            const double fewestFloorMedian = median(fewestFloorTimes);
            const double engineMedian = median(engineTimes);
            // This is the ratio of two medians, not the median of the ratios per round. An engine
            // median of 300 ms over a floor median of 200 ms gives 1.50; above 1 the engine is
            // slower.
            ratio[i] = engineMedian / floorMedian;
            relativeRatio[i] = engineMedian / relativeFloorMedian;
            fewestRatio[i] = engineMedian / fewestFloorMedian;
            // stallMs covers this phase alone; the longest over all three goes into the last line.
            longestStallMs = std::max(longestStallMs, stallMs);
            std::vector<double> frames;
            for (const EngineRound &e : engineRounds)
                frames.push_back(double(e.frames[i]));
            std::printf("| %s%s | %.0f ms | %.0f ms | %.0f ms | %.0f ms | %.2f | %.2f | %.2f | %.1f ms | %lld | %s |\n",
                        phaseName(phase), phase == Phase::unsort ? " (with its scan)" : "", ms(floorMedian),
                        ms(relativeFloorMedian), ms(fewestFloorMedian), ms(engineMedian), ratio[i],
                        relativeRatio[i], fewestRatio[i], stallMs,
                        (long long)engineRounds.front().notifications[i],
                        options->window ? QByteArray::number(median(frames)).constData() : "-");
        }
        // A growth of 5000000 bytes over 10000 planned files gives 500. The lower bound of 1
        // avoids a division by zero when nothing is planned, and -1 is passed on as "not
        // measurable".
        const long long bytesPerFile =
            peakGrowth < 0 ? -1 : std::llround(double(peakGrowth) / double(std::max<std::int64_t>(1, files.plannedCount())));
        std::printf("\nmedians of %d rounds; peak memory growth %.1f MB, %lld bytes per planned file\n",
                    options->rounds, peakGrowth / 1048576.0, bytesPerFile);
        std::printf("load average at end: %s\n", loadAverage().constData());
        // Scripts read this line by its key names. The stall is rounded up, so 12.1 ms is printed
        // as 13 and a short stall never appears as 0.
        std::printf("bench N=%lld mode=%s scan=%.2f sort=%.2f unsort=%.2f stall_ms=%.0f bytes_per_file=%lld "
                    "rel_scan=%.2f rel_sort=%.2f rel_unsort=%.2f min_scan=%.2f min_sort=%.2f min_unsort=%.2f\n",
                    (long long)options->files, mode, ratio[0], ratio[1], ratio[2], std::ceil(longestStallMs),
                    bytesPerFile, relativeRatio[0], relativeRatio[1], relativeRatio[2], fewestRatio[0],
                    fewestRatio[1], fewestRatio[2]);
    } catch (const std::exception &error) {
        // Keep the folders so that what went wrong can be looked at.
        work.setAutoRemove(false);
        std::fprintf(stderr, "bench FAILED: %s\nthe test folders are kept in %s\n", error.what(), root.c_str());
        return 1;
    }
    return 0;
}
