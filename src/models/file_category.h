#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

// The eight kinds of file Varnel sorts into, in table order.
enum class FileCategory { images, documents, videos, archives, audio, code, installers, others };

// "FileCategory.audio" and so on; for diagnostics only.
QString toString(FileCategory category);

// One row of the built-in category table. Rows are program constants: every
// move record refers to the same row object, nothing copies or changes one.
struct FileCategoryConfig {
    FileCategory category;
    QString name;        // display name, also the key of the per-category counts
    QString folderName;  // subfolder of the chosen folder that receives the files
    QStringList extensions;  // lower case, without the dot
    QString icon;        // Material Icons ligature name
    quint32 color;       // 0xAARRGGBB

    // The eight rows in table order; "Others" is always the last.
    static const QList<const FileCategoryConfig *> &allCategories();

    // The row whose extensions hold `extension` (lower-cased, every dot removed);
    // "Others" when none does. Never returns nothing.
    static const FileCategoryConfig &getCategoryForExtension(QStringView extension);
};
