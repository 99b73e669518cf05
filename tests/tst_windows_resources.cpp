/*
 * Reads the resources embedded in the running executable and compares them with the expected
 * values. The icon group and the manifest come as raw bytes through one helper that searches the
 * process's own module, while the version block is loaded from the executable's file on disk and
 * queried by path. The test slots share no state, so their order does not matter.
 */
#include <QByteArray>
#include <QList>
#include <QString>
#include <QTest>

#include <windows.h>
#include <winver.h>

#include <algorithm>
#include <iterator>

using namespace Qt::StringLiterals;

// The resources that make varnel.exe a Windows application rather than a
// bare executable: its icon at every usual size, its version information and
// its manifest. This program carries the very same resources as the app.
class TestWindowsResources : public QObject
{
    Q_OBJECT

    static QByteArray resource(LPCWSTR name, LPCWSTR type)
    {
        HRSRC found = FindResourceW(nullptr, name, type);
        // A resource that is not found gives an empty array, so callers check the size before
        // indexing into the result.
        if (!found)
            return {};
        HGLOBAL loaded = LoadResource(nullptr, found);
        const auto *bytes = static_cast<const char *>(LockResource(loaded));
        // The length is passed explicitly because resource data may hold zero bytes and need not
        // end in one; QByteArray makes its own copy.
        return QByteArray(bytes, qsizetype(SizeofResource(nullptr, found)));
    }

private Q_SLOTS:
    void iconAtEveryUsualSize()
    {
        // An icon group: a 6-byte header, then one 14-byte entry per image.
        const QByteArray group = resource(L"IDI_ICON1", MAKEINTRESOURCEW(14) /* RT_GROUP_ICON */);
        QVERIFY(group.size() >= 6);
        // Little-endian count: bytes 07 00 give 7. The quint8 casts keep a byte of 0x80 or more
        // from turning negative where char is signed.
        const int count = quint8(group[4]) | quint8(group[5]) << 8;
        // Seven images need 6 + 7 * 14 = 104 bytes; the exact match also keeps the loop's reads
        // inside the array.
        QCOMPARE(group.size(), 6 + count * 14);
        QList<int> sizes;
        for (int i = 0; i < count; ++i) {
            const int width = quint8(group[6 + i * 14]);
            sizes.append(width == 0 ? 256 : width);  // 0 means 256
        }
        std::sort(sizes.begin(), sizes.end());
        QCOMPARE(sizes, (QList<int>{16, 24, 32, 48, 64, 128, 256}));
    }

    void versionInformation()
    {
        wchar_t path[MAX_PATH * 4];
        QVERIFY(GetModuleFileNameW(nullptr, path, DWORD(std::size(path))) > 0);
        const DWORD size = GetFileVersionInfoSizeW(path, nullptr);
        QVERIFY(size > 0);
        QByteArray data(qsizetype(size), Qt::Uninitialized);
        QVERIFY(GetFileVersionInfoW(path, 0, size, data.data()));

        VS_FIXEDFILEINFO *fixed = nullptr;
        UINT fixedSize = 0;
        // The returned pointer leads into `data`, which must outlive its use.
        QVERIFY(VerQueryValueW(data.constData(), L"\\", reinterpret_cast<void **>(&fixed), &fixedSize));
        QCOMPARE(fixed->dwSignature, DWORD(0xFEEF04BD));
        // Each DWORD packs two 16-bit parts: 0x00010002 and 0x00030000 give "1.2.3". The fourth
        // part is left out.
        const QString version = u"%1.%2.%3"_s.arg(HIWORD(fixed->dwFileVersionMS))
                                    .arg(LOWORD(fixed->dwFileVersionMS))
                                    .arg(HIWORD(fixed->dwFileVersionLS));
        QCOMPARE(version, QStringLiteral(VARNEL_VERSION));
        QCOMPARE(fixed->dwProductVersionMS, fixed->dwFileVersionMS);

        wchar_t *text = nullptr;
        UINT length = 0;
        QVERIFY(VerQueryValueW(data.constData(), L"\\StringFileInfo\\040904B0\\ProductName",
                               reinterpret_cast<void **>(&text), &length));
        QCOMPARE(QString::fromWCharArray(text), u"Varnel"_s);
        QVERIFY(VerQueryValueW(data.constData(), L"\\StringFileInfo\\040904B0\\ProductVersion",
                               reinterpret_cast<void **>(&text), &length));
        QCOMPARE(QString::fromWCharArray(text), QStringLiteral(VARNEL_VERSION));
        QVERIFY(VerQueryValueW(data.constData(), L"\\StringFileInfo\\040904B0\\LegalCopyright",
                               reinterpret_cast<void **>(&text), &length));
        QCOMPARE(QString::fromWCharArray(text), QStringLiteral(VARNEL_COPYRIGHT));
        QVERIFY(QString::fromWCharArray(text).contains(u"The Varnel developers"_s));
    }

    void manifest()
    {
        const QByteArray manifest = resource(MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24) /* RT_MANIFEST */);
        QVERIFY2(!manifest.isEmpty(), "no manifest in the executable");
        // Starting the match at ">" lets the opening tag carry attributes, such as a namespace.
        QVERIFY(manifest.contains(">true</longPathAware>"));
        QVERIFY(manifest.contains("<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>"));  // Windows 10
        QVERIFY(manifest.contains(">PerMonitorV2</dpiAwareness>"));
        QVERIFY(manifest.contains("level=\"asInvoker\""));
    }
};

QTEST_GUILESS_MAIN(TestWindowsResources)
#include "tst_windows_resources.moc"
