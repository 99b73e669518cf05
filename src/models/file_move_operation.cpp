#include "models/file_move_operation.h"

#include <cmath>

using namespace Qt::StringLiterals;

FileMoveOperation::FileMoveOperation(QString fileName, QString sourcePath, QString destinationPath,
                                     const FileCategoryConfig &category, qint64 size)
    : m_fileName(std::move(fileName))
    , m_sourcePath(std::move(sourcePath))
    , m_destinationPath(std::move(destinationPath))
    , m_category(&category)
    , m_size(size)
{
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
