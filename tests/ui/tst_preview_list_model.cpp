#include "platform/native_path.h"
#include "preview_list_model.h"
#include "test_support.h"

#include <QAbstractItemModelTester>
#include <QColor>
#include <QMetaProperty>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

QStringList namesOf(int count)
{
    QStringList names;
    for (int i = 0; i < count; ++i)
        names << u"file_%1.jpg"_s.arg(i, 6, 10, QChar(u'0'));
    return names;
}

void writeAll(Fixture &folder, const QStringList &names)
{
    for (const QString &name : names)
        folder.write(name, "x");
}

// Lets the provider's once-a-frame view notification arrive.
bool waitForView(PreviewListModel &model, const SortingProvider &provider)
{
    return QTest::qWaitFor([&] {
        return model.rowCount() == std::min<qsizetype>(provider.previewOperations().size(), PreviewListModel::maxRows);
    }, 10000);
}

} // namespace

class TestPreviewListModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void showsTheFirstPlannedMoves_data()
    {
        QTest::addColumn<int>("files");
        QTest::addColumn<int>("rows");
        QTest::newRow("none") << 0 << 0;
        QTest::newRow("one") << 1 << 1;
        QTest::newRow("twenty") << 20 << 20;
        QTest::newRow("twenty-one") << 21 << 20;
        QTest::newRow("five thousand") << 5000 << 20;
    }

    void showsTheFirstPlannedMoves()
    {
        QFETCH(int, files);
        QFETCH(int, rows);
        Fixture folder;
        writeAll(folder, namesOf(files));
        SortingProvider provider;
        PreviewListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setProvider(&provider);

        QVERIFY(selectAndScan(provider, folder.path()));
        QCOMPARE(provider.previewOperations().size(), files);
        QVERIFY(waitForView(model, provider));

        QCOMPARE(model.rowCount(), rows);
        const auto roles = model.roleNames();
        for (int row = 0; row < rows; ++row) {
            const FileMoveOperation &planned = provider.previewOperations().at(row);
            const QModelIndex index = model.index(row);
            QCOMPARE(index.data(roles.key("fileName")).toString(), planned.fileName());
            QCOMPARE(index.data(roles.key("formattedSize")).toString(), u"1 B"_s);
            QCOMPARE(index.data(roles.key("categoryName")).toString(), u"Images"_s);
            QCOMPARE(index.data(roles.key("categoryIcon")).toString(), planned.category().icon);
            QCOMPARE(index.data(roles.key("categoryColor")).value<QColor>(), QColor(0xFF4CAF50u));
        }
    }

    void followsEveryNewPlan()
    {
        Fixture many;
        writeAll(many, namesOf(30));
        Fixture few;
        few.write(u"notes.txt"_s, "hello");
        few.write(u"song.mp3"_s, "la");
        SortingProvider provider;
        PreviewListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setProvider(&provider);

        QVERIFY(selectAndScan(provider, many.path()));
        QVERIFY(waitForView(model, provider));
        QCOMPARE(model.rowCount(), 20);

        QVERIFY(selectAndScan(provider, few.path()));
        QVERIFY(waitForView(model, provider));
        QCOMPARE(model.rowCount(), 2);
        QStringList shown;
        for (int row = 0; row < model.rowCount(); ++row)
            shown << model.index(row).data(model.roleNames().key("fileName")).toString();
        QCOMPARE(shown, (QStringList{provider.previewOperations().at(0).fileName(),
                                      provider.previewOperations().at(1).fileName()}));
    }

    // A name that is not valid text (Linux names are bytes) shows with
    // replacement characters; the plan keeps the real name.
    void showsANameThatIsNotTextAsWellAsItCan()
    {
#ifdef Q_OS_WIN
        QSKIP("Windows names are always UTF-16 text");
#else
        Fixture folder;
        const QString raw = pathFromNative("\xff\xfe.jpg", 6);
        folder.write(raw, "x");
        SortingProvider provider;
        PreviewListModel model;
        model.setProvider(&provider);
        QVERIFY(selectAndScan(provider, folder.path()));
        QVERIFY(waitForView(model, provider));

        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(model.index(0).data(model.roleNames().key("fileName")).toString(), u"\ufffd\ufffd.jpg"_s);
        QCOMPARE(provider.previewOperations().at(0).fileName(), raw);
#endif
    }

    void leavesUnchangedRowsAlone()
    {
        // A run notifies for every file; rows whose move did not change must
        // not be rebuilt, so a notification costs nothing in the view.
        Fixture folder;
        writeAll(folder, namesOf(25));
        SortingProvider provider;
        PreviewListModel model;
        model.setProvider(&provider);
        QVERIFY(selectAndScan(provider, folder.path()));
        QVERIFY(waitForView(model, provider));

        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        provider.toggleDryRun(false);
        provider.toggleSmartPresets(false);
        QSignalSpy view(&provider, &SortingProvider::viewChanged);
        QVERIFY(view.wait(10000));

        QCOMPARE(changed.size() + reset.size() + inserted.size() + removed.size(), 0);
        QCOMPARE(model.rowCount(), 20);
    }

    void theScreenIsNeverHandedTheWholeList()
    {
        // Every value the screen reads from the holder, lists included, is the
        // same size for 21 planned moves as for 5000: a notification costs the
        // same whatever the number of moves.
        const auto listSizes = [](const SortingProvider &provider) {
            QMap<QByteArray, qsizetype> sizes;
            const QMetaObject *meta = provider.metaObject();
            for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
                const QMetaProperty property = meta->property(i);
                const QVariant value = property.read(&provider);
                if (value.metaType().id() != QMetaType::QString && value.canConvert<QVariantList>())
                    sizes.insert(property.name(), value.value<QVariantList>().size());
            }
            return sizes;
        };

        QList<QMap<QByteArray, qsizetype>> seen;
        for (const int files : {21, 5000}) {
            Fixture folder;
            writeAll(folder, namesOf(files));
            SortingProvider provider;
            PreviewListModel model;
            model.setProvider(&provider);
            QVERIFY(selectAndScan(provider, folder.path()));
            QCOMPARE(provider.previewOperations().size(), files);
            QVERIFY(waitForView(model, provider));
            QCOMPARE(model.rowCount(), PreviewListModel::maxRows);
            QCOMPARE(provider.property("previewCount").toInt(), files);
            seen << listSizes(provider);
        }
        QVERIFY2(seen[0].contains("categoryCounts"), "list properties were not found");
        QCOMPARE(seen[1], seen[0]);
    }

    void emptiesWhenTheProviderGoes()
    {
        Fixture folder;
        writeAll(folder, namesOf(3));
        auto provider = std::make_unique<SortingProvider>();
        PreviewListModel model;
        model.setProvider(provider.get());
        QVERIFY(selectAndScan(*provider, folder.path()));
        QVERIFY(waitForView(model, *provider));
        QCOMPARE(model.rowCount(), 3);

        model.setProvider(nullptr);
        QCOMPARE(model.rowCount(), 0);
    }
};

QTEST_MAIN(TestPreviewListModel)
#include "tst_preview_list_model.moc"
