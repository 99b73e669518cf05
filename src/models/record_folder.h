#pragma once

#include "models/file_category.h"
#include "platform/paths.h"

#include <QSharedData>
#include <QString>

#include <array>

// What the move records of one chosen folder have in common: the texts their
// paths begin with. A scan makes one and every record of the folder shares
// it; nothing changes it afterwards, so any thread may read it.
class RecordFolder : public QSharedData
{
public:
    // `folder` as chosen, its paths in the platform's style (the other
    // style is for tests of Windows' paths elsewhere, and back).
    explicit RecordFolder(const QString &folder, paths::Style style = paths::nativeStyle());

    // The folder with the one separator its files' paths carry after it,
    // none added when it ends with one already ("C:\", "/"). A file's path
    // is this plus the file's name.
    const QString &filePrefix() const { return m_filePrefix; }
    // The folder as the directory part of its files' paths gives it.
    const QString &fileFolder() const { return m_fileFolder; }

    paths::Style style() const { return m_style; }

    // Whether `name` is one component, with no separator in it.
    bool isBareName(const QString &name) const;

    // Whether `row` is one of the table's own rows, the ones that the texts
    // below are made for.
    bool knows(const FileCategoryConfig &row) const;
    // The folder joined with the row's folderName, and that with its separator.
    const QString &categoryFolder(const FileCategoryConfig &row) const;
    const QString &categoryPrefix(const FileCategoryConfig &row) const;

private:
    static constexpr std::size_t rowCount = 8;
    paths::Style m_style;
    QString m_filePrefix;
    QString m_fileFolder;
    std::array<QString, rowCount> m_categoryFolders;
    std::array<QString, rowCount> m_categoryPrefixes;
};
