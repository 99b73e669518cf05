#include "platform/native_path.h"
#include "test_support.h"

#include <QTest>

#include <random>

using namespace Qt::StringLiterals;

// Sorting then unsorting a messy folder gives back every file, byte for byte,
// at its own path; the only trace left is the (possibly empty) category folders.
class TestNoDataLost : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sortThenUnsortRestoresEverything_data()
    {
        QTest::addColumn<unsigned>("seed");
        QTest::addColumn<bool>("refuseRenames");
        QTest::newRow("rename") << 20261215u << false;
        // Every file copied under a temporary name, then renamed into place.
        QTest::newRow("copy and delete") << 7u << true;
    }

    void sortThenUnsortRestoresEverything()
    {
        QFETCH(unsigned, seed);
        QFETCH(bool, refuseRenames);
        std::mt19937 random(seed);
        const auto pick = [&](const QStringList &list) { return list.at(random() % list.size()); };
        QStringList stems{u"photo"_s, u"report"_s, u"a"_s, u"song"_s, u"setup"_s, u"data"_s, u"x_1"_s};
        QStringList extensions{u".jpg"_s, u".JPG"_s, u".pdf"_s, u".mp3"_s, u".tar.gz"_s, u".zip"_s,
                               u".exe"_s, u".c"_s, u".xyz"_s, u"."_s, QString()};
#ifndef Q_OS_WIN
        // Names that are not valid text, as Linux allows: they must come back
        // byte for byte like any other.
        stems.append(pathFromNative("\xff\xfe", 2));
        stems.append(pathFromNative("caf\xe9", 4));
        extensions.append(pathFromNative(".\xe9", 2));
#endif
        const QStringList categoryFolders{u"Images"_s, u"Documents"_s, u"Music"_s, u"Archives"_s,
                                          u"Installers"_s, u"Code"_s, u"Others"_s};

        Fixture folder;
        for (int i = 0; i < 300; ++i) {
            const QString name = pick(stems) + (random() % 3 ? QString::number(random() % 8) : QString())
                + pick(extensions);
            QByteArray bytes = name.toUtf8() + ':' + QByteArray::number(i);
            bytes.append(QByteArray(random() % 4096, char('a' + random() % 26)));
            folder.write(name, bytes);  // a repeated name simply rewrites the file
        }
        // Names already taken in the category folders, so free names are needed.
        for (int i = 0; i < 60; ++i) {
            const QString name = pick(stems) + QString::number(random() % 8) + pick(extensions);
            folder.write(pick(categoryFolders) + u'/' + name, "earlier " + name.toUtf8());
            folder.write(pick(categoryFolders) + u'/' + pick(stems) + u"_1"_s + pick(extensions), "earlier");
        }
        folder.write(u".hidden"_s, "dotfile stays");
        const auto before = folder.tree();
        const auto foldersBefore = folder.folders();

        auto disk = std::make_shared<ScriptedFileSystem>();
        disk->refuseRenames = refuseRenames;
        SortingProvider provider(disk);
        provider.toggleDryRun(false);
        QVERIFY(selectAndScan(provider, folder.path()));
        const auto planned = provider.previewOperations().size();
        QVERIFY(planned > 100);
        await(provider.sortFiles());
        QVERIFY2(provider.statusMessage().startsWith(u"Successfully sorted"_s), qPrintable(provider.statusMessage()));

        // Every file is somewhere, with its bytes, and each moved one where its record says.
        const auto sorted = folder.tree();
        QCOMPARE(sorted.size(), before.size());
        QCOMPARE(provider.sortedOperations().size(), planned);
        for (const auto &performed : provider.sortedOperations()) {
            const QString relative = performed.destinationPath().mid(folder.path().size() + 1).replace(u'\\', u'/');
            QCOMPARE(sorted.value(relative), before.value(performed.fileName()));
        }

        await(provider.unsortFiles());
        QVERIFY(QTest::qWaitFor([&] { return !provider.isScanning(); }));
        QCOMPARE(folder.tree(), before);
        QVERIFY(folder.folders().contains(foldersBefore));
        for (const QString &added : folder.folders() - foldersBefore)
            QVERIFY2(categoryFolders.contains(added), qPrintable(added));
        QCOMPARE(provider.previewOperations().size(), planned);
    }
};

QTEST_GUILESS_MAIN(TestNoDataLost)
#include "tst_no_data_lost.moc"
