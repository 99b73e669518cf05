#include "models/file_move_operation.h"

#include "platform/paths.h"

#include <cmath>

using namespace Qt::StringLiterals;

FileMoveOperation::FileMoveOperation(QString fileName, QString sourcePath, QString destinationPath,
                                     const FileCategoryConfig &category, qint64 size)
    : m_fileName(std::move(fileName))
    , m_category(&category)
    , m_size(size)
{
    auto own = new OwnTexts;
    own->sourcePath = std::move(sourcePath);
    own->destinationPath = std::move(destinationPath);
    m_own.reset(own);
}

FileMoveOperation::FileMoveOperation(SharedFolder folder, QString fileName, const FileCategoryConfig &category,
                                     qint64 size)
    : m_fileName(std::move(fileName))
    , m_category(&category)
    , m_size(size)
{
    // A name that is not one component, or a row that is not the table's,
    // does not fit the folder's texts: such a record holds its paths whole,
    // made the same way.
    if (folder->knows(category) && folder->isBareName(m_fileName)) {
        m_folder = std::move(folder);
        return;
    }
    auto own = new OwnTexts;
    own->sourcePath = folder->filePrefix() + m_fileName;
    if (folder->knows(category)) {
        own->destinationPath = folder->categoryPrefix(category) + m_fileName;
    } else {
        const paths::Style style = folder->style();
        own->destinationPath =
            paths::join(paths::join(folder->filePrefix(), category.folderName, style), QString(), style) + m_fileName;
    }
    m_own.reset(own);
}

FileMoveOperation FileMoveOperation::performedAs(const QString &destinationName) const
{
    FileMoveOperation performed = *this;
    if (destinationName == this->destinationName())
        return performed;
    if (m_folder) {
        // Only a name other than the file's own is held.
        performed.m_own.reset();
        if (destinationName != m_fileName) {
            auto own = new OwnTexts;
            own->destinationName = destinationName;
            performed.m_own.reset(own);
        }
        return performed;
    }
    auto own = new OwnTexts;
    own->sourcePath = m_own->sourcePath;
    own->destinationPath = paths::join(destinationFolder(), destinationName);
    performed.m_own.reset(own);
    return performed;
}

QString FileMoveOperation::sourcePath() const
{
    return m_folder ? QString(m_folder->filePrefix() + m_fileName) : m_own->sourcePath;
}

QString FileMoveOperation::destinationPath() const
{
    return m_folder ? QString(m_folder->categoryPrefix(*m_category) + destinationName()) : m_own->destinationPath;
}

QString FileMoveOperation::destinationName() const
{
    if (!m_folder)
        return paths::baseName(m_own->destinationPath);
    return m_own ? m_own->destinationName : m_fileName;
}

QString FileMoveOperation::sourceFolder() const
{
    return m_folder ? m_folder->fileFolder() : paths::directoryPart(m_own->sourcePath);
}

QString FileMoveOperation::destinationFolder() const
{
    return m_folder ? m_folder->categoryFolder(*m_category) : paths::directoryPart(m_own->destinationPath);
}

bool operator==(const FileMoveOperation &a, const FileMoveOperation &b)
{
    if (a.m_category != b.m_category || a.m_size != b.m_size || a.m_fileName != b.m_fileName)
        return false;
    // Records of one folder differ in their names only; the folder's texts
    // all follow from its file prefix.
    if (a.m_folder && b.m_folder
        && (a.m_folder == b.m_folder || a.m_folder->filePrefix() == b.m_folder->filePrefix()))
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
