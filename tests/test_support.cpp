/*
 * Gives the tests a real temporary folder, disks with faults that can be switched on, and ways to
 * wait for asynchronous work. Fixture reaches its files through nativeFsPath(), and its listings
 * share one recursive walk. ScriptedFileSystem checks its fault sets first and passes the call to
 * the disk below only when none applies, so a refused call touches nothing. StateRecorder copies
 * the provider's state at each notification, while selectAndScan() and await() keep the event loop
 * running until the work has ended.
 */
#include "test_support.h"

#include "platform/file_system_error.h"
#include "platform/native_path.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#ifdef Q_OS_LINUX
#include <sys/mount.h>
#endif

using namespace Qt::StringLiterals;

namespace {

// The tests keep to folders of their own (~/.qttest): what the engine keeps
// for the user, such as the secret that marks its copies, is not the real
// user's.
void useTestFolders()
{
    QStandardPaths::setTestModeEnabled(true);
}
// Runs while the program is being loaded, before main(), so test mode is on before a test can ask
// for a standard path.
Q_CONSTRUCTOR_FUNCTION(useTestFolders)

} // namespace

Fixture::Fixture() = default;

Fixture::~Fixture()
{
    // QTemporaryDir cannot remove a name that is not valid text, nor on
    // Windows a name that ends in a dot or a space; the engine's own native
    // names (the "\\?\" form there) can.
    std::error_code error;
    // The overload with an error code does not throw, which a destructor must not do. It runs
    // before m_dir is destroyed, so QTemporaryDir then finds its folder already emptied or gone.
    std::filesystem::remove_all(nativeFsPath(m_dir.path()), error);
}

QString Fixture::path() const
{
    return QDir::toNativeSeparators(m_dir.path());
}

QString Fixture::path(const QString &relative) const
{
    return QDir::toNativeSeparators(m_dir.filePath(relative));
}

// The fixture reaches its files through the engine's own native names, so
// that names which are not valid text (see native_path.h) work here too.

QString Fixture::write(const QString &relative, const QByteArray &bytes)
{
    const QString full = m_dir.filePath(relative);
    std::error_code error;
    // The error is not looked at here: if the folders could not be made, opening the file below
    // fails and ends the test run.
    std::filesystem::create_directories(nativeFsPath(full).parent_path(), error);
    std::ofstream file(nativeFsPath(full), std::ios::binary | std::ios::trunc);
    // A full disk may show only when the buffer is written out, so flush() is part of the check.
    if (!file || !file.write(bytes.constData(), bytes.size()) || !file.flush())
        qFatal("cannot write the fixture file %s", qPrintable(displayableText(full)));
    return QDir::toNativeSeparators(full);
}

QByteArray Fixture::read(const QString &relative) const
{
    return fileBytes(m_dir.filePath(relative));
}

bool Fixture::exists(const QString &relative) const
{
    std::error_code error;
    return std::filesystem::is_regular_file(nativeFsPath(m_dir.filePath(relative)), error);
}

void Fixture::remove(const QString &relative) const
{
    std::error_code error;
    std::filesystem::remove(nativeFsPath(m_dir.filePath(relative)), error);
}

namespace {

// Every entry below `root` (links to folders not followed), by relative path
// with '/'.
template <typename Visit>
void walk(const QString &root, Visit visit)
{
    const std::filesystem::path top = nativeFsPath(root);
    // The length of the root and one separator: for the root "/tmp/a" it is 7, so "/tmp/a/b/c.txt"
    // becomes "b/c.txt". The root must therefore not end in a separator.
    const auto skip = top.native().size() + 1;
    std::error_code error;
    // After an error the iterator becomes the end iterator, so the walk stops there and the
    // entries visited so far stand.
    for (auto it = std::filesystem::recursive_directory_iterator(top, error);
         it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        const auto &native = it->path().native();
        QString relative = pathFromNative(native.data() + skip, qsizetype(native.size() - skip));
        relative.replace(u'\\', u'/');
        visit(*it, relative);
    }
}

} // namespace

QMap<QString, QByteArray> Fixture::tree() const
{
    QMap<QString, QByteArray> files;
    walk(m_dir.path(), [&](const std::filesystem::directory_entry &entry, const QString &relative) {
        std::error_code error;
        if (entry.is_regular_file(error))
            files.insert(relative, fileBytes(path(relative)));
    });
    return files;
}

QSet<QString> Fixture::folders() const
{
    QSet<QString> result;
    walk(m_dir.path(), [&](const std::filesystem::directory_entry &entry, const QString &relative) {
        std::error_code error;
        // is_directory() follows links, so a link to a folder is listed, though the walk does not
        // enter it.
        if (entry.is_directory(error))
            result.insert(relative);
    });
    return result;
}

#ifdef Q_OS_LINUX
BindMount::BindMount(const QString &from, const QString &at)
    : m_at(nativePath(at))
{
    std::error_code error;
    std::filesystem::create_directories(nativeFsPath(at), error);
    // A bind mount ignores the file-system type and the data, hence the null pointers. Without
    // root the call fails and isValid() stays false.
    m_mounted = ::mount(nativePath(from).constData(), m_at.constData(), nullptr, MS_BIND, nullptr) == 0;
}

BindMount::~BindMount()
{
    // A plain unmount fails while something still uses the folder; MNT_DETACH then takes it out of
    // the tree at once and lets the rest end later.
    if (m_mounted && ::umount2(m_at.constData(), 0) != 0)
        ::umount2(m_at.constData(), MNT_DETACH);
}
#endif

int runTool(const QString &program, const QStringList &arguments, QString *output)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // This is also false when the program could not be started, so that gives -1 too. `output` is
    // left as it was in both cases.
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    if (output)
        *output = QString::fromLocal8Bit(process.readAll()).trimmed();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

QString systemTool(const QString &name)
{
    return QStandardPaths::findExecutable(name, {u"/usr/sbin"_s, u"/sbin"_s, u"/usr/bin"_s, u"/bin"_s});
}

QByteArray fileBytes(const QString &path)
{
    std::ifstream file(nativeFsPath(path), std::ios::binary);
    if (!file)
        return {};
    // The extra parentheses around the first argument keep this from being read as the declaration
    // of a function.
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return QByteArray(bytes.data(), qsizetype(bytes.size()));
}

ListedFiles inNameOrder(ListedFiles listed)
{
    // The order is by character code, with capitals first: "B.txt" comes before "a.txt".
    listed.names.sort();
    return {std::move(listed.names), {}};
}

ListedFiles ScriptedFileSystem::listFiles(const QString &path)
{
    return inNameOrder(ForwardingFileSystem::listFiles(path));
}

qint64 ScriptedFileSystem::fileLength(FileInFolder file)
{
    if (unmeasurable.contains(file.path()))
        throw FileSystemError(u"Cannot read the size of '"_s + file.path() + u"': Input/output error"_s);
    return ForwardingFileSystem::fileLength(file);
}

bool ScriptedFileSystem::entryExists(const QString &path)
{
    if (uncheckable.contains(path))
        throw FileSystemError(u"Cannot check '"_s + path + u"': Permission denied"_s);
    return ForwardingFileSystem::entryExists(path);
}

void ScriptedFileSystem::renameFile(FileInFolder from, FileInFolder to)
{
    using Kind = FileSystemError::Kind;
    if (refuseRenames)
        throw FileSystemError(u"Cannot move '"_s + from.path() + u"': Invalid cross-device link"_s, Kind::otherVolume);
    // Reached only with refuseRenames off; that switch wins over the kinds given for single paths.
    if (const auto refusal = renameRefusals.constFind(from.path()); refusal != renameRefusals.cend())
        throw FileSystemError(u"Cannot move '"_s + from.path() + u"': refused"_s, *refusal);
    ForwardingFileSystem::renameFile(from, to);
}

void ScriptedFileSystem::moveByCopy(const QString &from, const QString &to)
{
    if (refuseCopies)
        throw FileSystemError(u"Cannot move '"_s + from + u"' to '"_s + to + u"': No space left on device"_s);
    ForwardingFileSystem::moveByCopy(from, to);
    // A copy that throws skips this line, so only finished ones count.
    ++copiesMade;
}

StateRecorder::StateRecorder(SortingProvider &provider)
{
    // The connection lasts as long as the provider, not the recorder, and holds the recorder's
    // address: keep the recorder in place for as long as the provider can notify.
    QObject::connect(&provider, &SortingProvider::changed, &provider, [this, &provider] {
        m_states.append({provider.statusMessage(), provider.isScanning(), provider.isSorting(),
                         provider.isUnsorting(), provider.previewOperations().size(),
                         provider.sortedOperations().size(), provider.sortCompleted()});
    });
}

QStringList StateRecorder::messages() const
{
    QStringList result;
    for (const Snapshot &state : m_states)
        result.append(state.status);
    return result;
}

bool selectAndScan(SortingProvider &provider, const QString &folder)
{
    provider.setSelectedFolder(folder);
    // The condition is tested at once, so the scan has to be marked as running when
    // setSelectedFolder() returns. False means that 20 seconds were not enough.
    return QTest::qWaitFor([&] { return !provider.isScanning(); }, 20000);
}

namespace {

// Catches what the task throws, so that the waiting loop always ends:
// QCoro::waitFor never returns from a task that throws.
QCoro::Task<> caught(QCoro::Task<> task, std::exception_ptr &error)
{
    try {
        co_await std::move(task);
    } catch (...) {
        error = std::current_exception();
    }
}

} // namespace

void await(QCoro::Task<> &&task)
{
    std::exception_ptr error;
    // `error` is written through a reference from inside the coroutine; it stays valid because
    // waitFor() returns only after caught() has ended.
    QCoro::waitFor(caught(std::move(task), error));
    if (error)
        std::rethrow_exception(error);
}
