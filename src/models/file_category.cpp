#include "models/file_category.h"

#include <QHash>

using namespace Qt::StringLiterals;

namespace {

struct CategoryTable {
    FileCategoryConfig rows[8] = {
        {FileCategory::images, u"Images"_s, u"Images"_s,
         {u"jpg"_s, u"jpeg"_s, u"png"_s, u"gif"_s, u"bmp"_s, u"svg"_s, u"webp"_s, u"ico"_s, u"tiff"_s, u"heic"_s},
         u"image"_s, 0xFF4CAF50},
        {FileCategory::documents, u"Documents"_s, u"Documents"_s,
         {u"pdf"_s, u"doc"_s, u"docx"_s, u"txt"_s, u"rtf"_s, u"xlsx"_s, u"xls"_s, u"ppt"_s, u"pptx"_s, u"odt"_s,
          u"ods"_s, u"odp"_s, u"csv"_s},
         u"description"_s, 0xFF2196F3},
        {FileCategory::videos, u"Videos"_s, u"Videos"_s,
         {u"mp4"_s, u"avi"_s, u"mkv"_s, u"mov"_s, u"wmv"_s, u"flv"_s, u"webm"_s, u"m4v"_s, u"mpeg"_s, u"mpg"_s},
         u"video_library"_s, 0xFFE91E63},
        {FileCategory::archives, u"Archives"_s, u"Archives"_s,
         {u"zip"_s, u"rar"_s, u"7z"_s, u"tar"_s, u"gz"_s, u"bz2"_s, u"xz"_s, u"iso"_s},
         u"folder_zip"_s, 0xFFFF9800},
        {FileCategory::audio, u"Audio"_s, u"Music"_s,
         {u"mp3"_s, u"wav"_s, u"flac"_s, u"aac"_s, u"ogg"_s, u"m4a"_s, u"wma"_s, u"opus"_s},
         u"music_note"_s, 0xFF9C27B0},
        {FileCategory::code, u"Code"_s, u"Code"_s,
         {u"py"_s, u"js"_s, u"java"_s, u"cpp"_s, u"c"_s, u"h"_s, u"html"_s, u"css"_s, u"json"_s, u"xml"_s,
          u"yaml"_s, u"yml"_s, u"dart"_s, u"go"_s, u"rs"_s, u"php"_s, u"rb"_s, u"swift"_s, u"kt"_s, u"ts"_s,
          u"tsx"_s, u"jsx"_s},
         u"code"_s, 0xFF607D8B},
        {FileCategory::installers, u"Installers"_s, u"Installers"_s,
         {u"exe"_s, u"msi"_s, u"dmg"_s, u"pkg"_s, u"deb"_s, u"rpm"_s, u"apk"_s, u"ipa"_s, u"appimage"_s, u"snap"_s,
          u"flatpak"_s},
         u"download"_s, 0xFFFF5722},
        {FileCategory::others, u"Others"_s, u"Others"_s, {}, u"insert_drive_file"_s, 0xFF9E9E9E},
    };
    QList<const FileCategoryConfig *> all;
    // No extension occurs in two rows, so a hash gives the same answer as a
    // walk of the table in order, without the walk on every file of a scan.
    QHash<QString, const FileCategoryConfig *> byExtension;

    CategoryTable()
    {
        for (const auto &row : rows) {
            all.append(&row);
            for (const auto &extension : row.extensions)
                byExtension.insert(extension, &row);
        }
    }
};

const CategoryTable &table()
{
    static const CategoryTable instance;
    return instance;
}

} // namespace

QString toString(FileCategory category)
{
    static const char *const names[] = {"images", "documents", "videos", "archives",
                                        "audio", "code", "installers", "others"};
    return u"FileCategory."_s + QLatin1StringView(names[static_cast<int>(category)]);
}

const QList<const FileCategoryConfig *> &FileCategoryConfig::allCategories()
{
    return table().all;
}

const FileCategoryConfig &FileCategoryConfig::getCategoryForExtension(QStringView extension)
{
    QString key = extension.toString().toLower();
    key.remove(u'.');
    const auto &categories = table();
    if (const auto *row = categories.byExtension.value(key))
        return *row;
    return *categories.all.last();
}
