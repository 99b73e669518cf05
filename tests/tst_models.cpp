#include "models/file_category.h"
#include "models/file_move_operation.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestModels : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void categoryTable()
    {
        const auto &all = FileCategoryConfig::allCategories();
        QCOMPARE(all.size(), 8);
        QStringList names;
        qsizetype extensionCount = 0;
        QSet<QString> seen;
        for (const auto *row : all) {
            names << row->name;
            extensionCount += row->extensions.size();
            for (const auto &extension : row->extensions) {
                QVERIFY2(!seen.contains(extension), qPrintable(extension));
                seen.insert(extension);
            }
        }
        QCOMPARE(names, (QStringList{u"Images"_s, u"Documents"_s, u"Videos"_s, u"Archives"_s, u"Audio"_s,
                                     u"Code"_s, u"Installers"_s, u"Others"_s}));
        QCOMPARE(extensionCount, 82);
        QVERIFY(all.last()->category == FileCategory::others);
        QVERIFY(all.last()->extensions.isEmpty());
        QCOMPARE(all[4]->folderName, u"Music"_s);
        QCOMPARE(toString(FileCategory::audio), u"FileCategory.audio"_s);
    }

    void lookup_data()
    {
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("category");
        QTest::newRow(".JPG") << u".JPG"_s << u"Images"_s;
        QTest::newRow(".jpg") << u".jpg"_s << u"Images"_s;
        QTest::newRow("JPG") << u"JPG"_s << u"Images"_s;
        QTest::newRow("jpg") << u"jpg"_s << u"Images"_s;
        QTest::newRow(".Tar") << u".Tar"_s << u"Archives"_s;
        QTest::newRow(".c") << u".c"_s << u"Code"_s;
        QTest::newRow(".h") << u".h"_s << u"Code"_s;
        QTest::newRow(".mp3") << u".mp3"_s << u"Audio"_s;
        QTest::newRow(".AppImage") << u".AppImage"_s << u"Installers"_s;
        QTest::newRow("dots anywhere") << u"p.d.f"_s << u"Documents"_s;
        QTest::newRow("empty") << QString() << u"Others"_s;
        QTest::newRow("lone dot") << u"."_s << u"Others"_s;
        QTest::newRow("tar.gz") << u"tar.gz"_s << u"Others"_s;
        QTest::newRow("trailing blank") << u"jpg "_s << u"Others"_s;
        QTest::newRow("unknown") << u".xyz"_s << u"Others"_s;
        QTest::newRow("prefix only") << u".jp"_s << u"Others"_s;
    }

    void lookup()
    {
        QFETCH(QString, extension);
        QFETCH(QString, category);
        const FileCategoryConfig &row = FileCategoryConfig::getCategoryForExtension(extension);
        QCOMPARE(row.name, category);
        // Always one of the table's own rows, never a copy.
        QVERIFY(FileCategoryConfig::allCategories().contains(&row));
    }

    void formattedSize_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << qint64(0) << u"0 B"_s;
        QTest::newRow("1023") << qint64(1023) << u"1023 B"_s;
        QTest::newRow("1024") << qint64(1024) << u"1.0 KB"_s;
        QTest::newRow("1280 half rounds up") << qint64(1280) << u"1.3 KB"_s;
        QTest::newRow("1331") << qint64(1331) << u"1.3 KB"_s;
        QTest::newRow("1075 below half") << qint64(1075) << u"1.0 KB"_s;
        QTest::newRow("1048575") << qint64(1048575) << u"1024.0 KB"_s;
        QTest::newRow("1048576") << qint64(1048576) << u"1.0 MB"_s;
        QTest::newRow("2.5 MiB") << qint64(2621440) << u"2.5 MB"_s;
        QTest::newRow("1073741823") << qint64(1073741823) << u"1024.0 MB"_s;
        QTest::newRow("1073741824") << qint64(1073741824) << u"1.0 GB"_s;
        QTest::newRow("5 TiB") << qint64(5) * 1024 * 1024 * 1024 * 1024 << u"5120.0 GB"_s;
    }

    void formattedSize()
    {
        QFETCH(qint64, size);
        QFETCH(QString, text);
        const auto &others = *FileCategoryConfig::allCategories().last();
        const FileMoveOperation record(u"a.bin"_s, u"/x/a.bin"_s, u"/x/Others/a.bin"_s, others, size);
        QCOMPARE(record.formattedSize(), text);
        QCOMPARE(&record.category(), &others);
    }
};

QTEST_GUILESS_MAIN(TestModels)
#include "tst_models.moc"
