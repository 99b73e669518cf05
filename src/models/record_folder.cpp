#include "models/record_folder.h"

using namespace Qt::StringLiterals;

namespace {

std::size_t rowIndex(const FileCategoryConfig &row)
{
    return static_cast<std::size_t>(row.category);
}

} // namespace

RecordFolder::RecordFolder(const QString &folder, paths::Style style)
    : m_style(style)
    , m_filePrefix(paths::join(folder, QString(), style))
{
    // The directory part of a path depends on its text before the last
    // separator only, so one sample name gives it for every file's name.
    m_fileFolder = paths::directoryPart(QString(m_filePrefix + u"name"_s), style);
    const auto &rows = FileCategoryConfig::allCategories();
    Q_ASSERT(std::size_t(rows.size()) == rowCount);
    for (const FileCategoryConfig *row : rows) {
        m_categoryFolders[rowIndex(*row)] = paths::join(folder, row->folderName, style);
        m_categoryPrefixes[rowIndex(*row)] = paths::join(m_categoryFolders[rowIndex(*row)], QString(), style);
    }
}

bool RecordFolder::isBareName(const QString &name) const
{
    return !name.contains(u'/') && !name.contains(paths::separator(m_style));
}

bool RecordFolder::knows(const FileCategoryConfig &row) const
{
    const auto &rows = FileCategoryConfig::allCategories();
    const std::size_t i = rowIndex(row);
    return i < std::size_t(rows.size()) && rows[qsizetype(i)] == &row;
}

const QString &RecordFolder::categoryFolder(const FileCategoryConfig &row) const
{
    return m_categoryFolders[rowIndex(row)];
}

const QString &RecordFolder::categoryPrefix(const FileCategoryConfig &row) const
{
    return m_categoryPrefixes[rowIndex(row)];
}
