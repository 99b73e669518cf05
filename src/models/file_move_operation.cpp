#include "models/file_move_operation.h"

#include "platform/paths.h"

#include <cmath>

using namespace Qt::StringLiterals;

FileMoveOperation::SharedPlacement FileMoveOperation::plannedPlacement(SharedFolder folder,
                                                                      const FileCategoryConfig &category)
{
    auto placement = new Placement;
    placement->category = &category;
    placement->folder = std::move(folder);
    return SharedPlacement(placement);
}

FileMoveOperation::FileMoveOperation(QString fileName, QString sourcePath, QString destinationPath,
                                     const FileCategoryConfig &category, qint64 size)
    : m_fileName(std::move(fileName))
    , m_size(size)
{
    auto placement = new Placement;
    placement->category = &category;
    placement->sourcePath = std::move(sourcePath);
    placement->destinationPath = std::move(destinationPath);
    m_placement.reset(placement);
}

FileMoveOperation::FileMoveOperation(SharedFolder folder, QString fileName, const FileCategoryConfig &category,
                                     qint64 size)
    : FileMoveOperation(plannedPlacement(std::move(folder), category), std::move(fileName), size)
{
}

FileMoveOperation::FileMoveOperation(const SharedPlacement &planned, QString fileName, qint64 size)
    : m_fileName(std::move(fileName))
    , m_size(size)
{
    const RecordFolder &folder = *planned->folder;
    const FileCategoryConfig &category = *planned->category;
    // A name that is not one component, or a row that is not the table's,
    // does not fit the folder's texts: such a record holds its paths whole,
    // made the same way.
    if (folder.knows(category) && folder.isBareName(m_fileName)) {
        m_placement = planned;
        return;
    }
    auto placement = new Placement;
    placement->category = &category;
    placement->sourcePath = folder.filePrefix() + m_fileName;
    if (folder.knows(category)) {
        placement->destinationPath = folder.categoryPrefix(category) + m_fileName;
    } else {
        const paths::Style style = folder.style();
        placement->destinationPath =
            paths::join(paths::join(folder.filePrefix(), category.folderName, style), QString(), style) + m_fileName;
    }
    m_placement.reset(placement);
}

FileMoveOperation FileMoveOperation::performedAs(const QString &destinationName) const
{
    FileMoveOperation performed = *this;
    if (destinationName == this->destinationName())
        return performed;
    auto placement = new Placement;
    placement->category = m_placement->category;
    if (hasFolder()) {
        // Only a name other than the file's own is held.
        placement->folder = m_placement->folder;
        if (destinationName != m_fileName)
            placement->destinationName = destinationName;
    } else {
        placement->sourcePath = m_placement->sourcePath;
        placement->destinationPath = paths::join(destinationFolder(), destinationName);
    }
    performed.m_placement.reset(placement);
    return performed;
}

QString FileMoveOperation::sourcePath() const
{
    return hasFolder() ? QString(folder().filePrefix() + m_fileName) : m_placement->sourcePath;
}

QString FileMoveOperation::destinationPath() const
{
    return hasFolder() ? QString(folder().categoryPrefix(category()) + destinationName())
                       : m_placement->destinationPath;
}

QString FileMoveOperation::destinationName() const
{
    return hasFolder() ? nameInFolder() : paths::baseName(m_placement->destinationPath);
}

FileInFolder FileMoveOperation::source() const
{
    return hasFolder() ? FileInFolder{folder().filePrefix(), m_fileName}
                       : FileInFolder::ofPath(m_placement->sourcePath);
}

FileInFolder FileMoveOperation::destination() const
{
    return hasFolder() ? FileInFolder{folder().categoryPrefix(category()), nameInFolder()}
                       : FileInFolder::ofPath(m_placement->destinationPath);
}

QString FileMoveOperation::sourceFolder() const
{
    return hasFolder() ? folder().fileFolder() : paths::directoryPart(m_placement->sourcePath);
}

QString FileMoveOperation::destinationFolder() const
{
    return hasFolder() ? folder().categoryFolder(category()) : paths::directoryPart(m_placement->destinationPath);
}

bool operator==(const FileMoveOperation &a, const FileMoveOperation &b)
{
    if (a.m_placement->category != b.m_placement->category || a.m_size != b.m_size || a.m_fileName != b.m_fileName)
        return false;
    if (a.m_placement == b.m_placement)
        return true;
    // Records of one folder differ in their names only; the folder's texts
    // all follow from its file prefix.
    if (a.hasFolder() && b.hasFolder()
        && (a.m_placement->folder == b.m_placement->folder
            || a.folder().filePrefix() == b.folder().filePrefix()))
        return a.destinationName() == b.destinationName();
    return a.sourcePath() == b.sourcePath() && a.destinationPath() == b.destinationPath();
}

QString FileMoveOperation::formatSize(qint64 bytes)
{
    constexpr qint64 kib = 1024;
    constexpr qint64 mib = kib * 1024;
    constexpr qint64 gib = mib * 1024;
    if (bytes < kib)
        return QString::number(bytes) + u" B"_s;

    const auto [unit, suffix] = bytes < mib ? std::pair{kib, u" KB"_s}
                              : bytes < gib ? std::pair{mib, u" MB"_s}
                                            : std::pair{gib, u" GB"_s};
    // Dividing by a power of two is exact in a double, and so is a quotient
    // that lies exactly halfway between two tenths: those round up.
    const double quotient = static_cast<double>(bytes) / static_cast<double>(unit);
    const auto tenths = static_cast<qint64>(std::floor(quotient * 10.0 + 0.5));
    return QString::number(tenths / 10) + u'.' + QString::number(tenths % 10) + suffix;
}
