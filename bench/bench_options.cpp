/*
 * Turns the command line into the settings of one run. Each number is converted and range-checked
 * in turn, and the first bad one is reported on stderr and ends the parse with no result.
 */
#include "bench_options.h"

#include <QCommandLineParser>
#include <QDir>

#include <cstdio>

using namespace Qt::StringLiterals;

std::optional<BenchOptions> BenchOptions::parse(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        u"Times Varnel's scan, sort and unsort against a plain loop of the same file-system calls."_s);
    parser.addHelpOption();
    const QCommandLineOption files(u"files"_s, u"Number of files in the generated folder."_s, u"N"_s, u"10000"_s);
    const QCommandLineOption rounds(u"rounds"_s, u"Rounds of floor and engine (medians are reported)."_s,
                                    u"R"_s, u"5"_s);
    const QCommandLineOption seed(u"seed"_s, u"Seed of the generated names and contents."_s, u"S"_s,
                                  u"20261215"_s);
    const QCommandLineOption dir(u"dir"_s, u"Folder in which the temporary test folders are made."_s, u"PATH"_s,
                                 QDir::tempPath());
    const QCommandLineOption window(u"window"_s, u"Load the home screen offscreen and let it redraw."_s);
    parser.addOptions({files, rounds, seed, dir, window});
    // Prints the help or an unknown-option message and exits the process itself, so the code below
    // runs only on options the parser accepted.
    parser.process(arguments);

    BenchOptions options;
    bool ok = true;
    // Text that is no number, or one too large for the type, clears `ok`; zero and negatives
    // convert well and need the range test.
    options.files = parser.value(files).toLongLong(&ok);
    if (!ok || options.files < 1) {
        std::fprintf(stderr, "--files needs a positive number\n");
        return std::nullopt;
    }
    options.rounds = parser.value(rounds).toInt(&ok);
    if (!ok || options.rounds < 1) {
        std::fprintf(stderr, "--rounds needs a positive number\n");
        return std::nullopt;
    }
    // Zero is a valid seed, so only the conversion is tested.
    options.seed = parser.value(seed).toULongLong(&ok);
    if (!ok) {
        std::fprintf(stderr, "--seed needs a number\n");
        return std::nullopt;
    }
    // A relative path is resolved against the current directory; whether the folder exists is not
    // tested here.
    options.parentFolder = QDir(parser.value(dir)).absolutePath();
    options.window = parser.isSet(window);
    return options;
}
