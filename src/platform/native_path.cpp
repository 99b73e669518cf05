#include "platform/native_path.h"

#include "platform/long_path.h"

namespace {

constexpr char16_t replacementCharacter = u'\uFFFD';

#ifndef Q_OS_WIN

// The surrogate escapes: byte 0x80..0xFF that is not part of valid UTF-8
// becomes a lone U+DC80..U+DCFF. Valid UTF-8 decodes only to whole pairs, and
// the low half of a pair can lie in that range too (💩 is U+D83D U+DCA9): so
// only a low surrogate that does not follow a high one is an escaped byte.
constexpr char16_t escapeBase = 0xDC00;

bool isEscapedByte(const char16_t *units, qsizetype i)
{
    const char16_t unit = units[i];
    return unit >= 0xDC80 && unit <= 0xDCFF && !(i > 0 && QChar::isHighSurrogate(units[i - 1]));
}

// The length of the valid UTF-8 sequence starting at `bytes[i]` (strict: no
// overlong forms, no surrogates, nothing above U+10FFFF), or 0.
qsizetype validSequenceLength(const unsigned char *bytes, qsizetype i, qsizetype end)
{
    const unsigned char lead = bytes[i];
    qsizetype length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;  // overlong
        else if (lead == 0xED)
            high = 0x9F;  // a surrogate
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;  // overlong
        else if (lead == 0xF4)
            high = 0x8F;  // above U+10FFFF
    } else {
        return 0;
    }
    if (i + length > end)
        return 0;
    if (bytes[i + 1] < low || bytes[i + 1] > high)
        return 0;
    for (qsizetype k = 2; k < length; ++k) {
        if (bytes[i + k] < 0x80 || bytes[i + k] > 0xBF)
            return 0;
    }
    return length;
}

// Whether every byte is part of valid UTF-8 (the common case: then Qt's own
// fast decoder does the work).
bool isValidUtf8(const unsigned char *bytes, qsizetype length)
{
    for (qsizetype i = 0; i < length;) {
        if (bytes[i] < 0x80) {
            ++i;
            continue;
        }
        const qsizetype sequence = validSequenceLength(bytes, i, length);
        if (sequence == 0)
            return false;
        i += sequence;
    }
    return true;
}

#endif

} // namespace

#ifdef Q_OS_WIN

std::wstring nativePath(const QString &path)
{
    // Absolute paths in the "\\?\" form, which Windows takes at any length.
    return paths::toWindowsLongPath(path).toStdWString();
}

QString pathFromNative(const wchar_t *name, qsizetype length)
{
    return QString::fromWCharArray(name, length);
}

#else

QByteArray nativePath(QStringView path)
{
    const char16_t *units = reinterpret_cast<const char16_t *>(path.utf16());
    const qsizetype length = path.size();
    qsizetype i = 0;
    while (i < length && !isEscapedByte(units, i))
        ++i;
    if (i == length)
        return path.toUtf8();  // no escaped byte: plain UTF-8

    QByteArray bytes;
    bytes.reserve(length * 3);
    qsizetype runStart = 0;
    for (i = 0; i < length; ++i) {
        if (!isEscapedByte(units, i))
            continue;
        bytes.append(QStringView(units + runStart, i - runStart).toUtf8());
        bytes.append(char(units[i] - escapeBase));
        runStart = i + 1;
    }
    bytes.append(QStringView(units + runStart, length - runStart).toUtf8());
    return bytes;
}

QString pathFromNative(const char *name, qsizetype length)
{
    const auto *bytes = reinterpret_cast<const unsigned char *>(name);
    if (isValidUtf8(bytes, length))
        return QString::fromUtf8(name, length);

    QString text;
    text.reserve(length);
    for (qsizetype i = 0; i < length;) {
        const qsizetype sequence = validSequenceLength(bytes, i, length);
        if (sequence == 0) {
            text.append(QChar(char16_t(escapeBase + bytes[i])));
            ++i;
        } else {
            text.append(QString::fromUtf8(name + i, sequence));
            i += sequence;
        }
    }
    return text;
}

#endif

std::filesystem::path nativeFsPath(const QString &path)
{
#ifdef Q_OS_WIN
    return std::filesystem::path(nativePath(path));
#else
    const QByteArray name = nativePath(path);
    return std::filesystem::path(name.cbegin(), name.cend());  // no std::string in between
#endif
}

QString displayableText(const QString &text)
{
    const qsizetype length = text.size();
    const QChar *units = text.constData();
    qsizetype i = 0;
    // Most texts hold no surrogate at all: then they are shown as they are.
    while (i < length && !units[i].isSurrogate())
        ++i;
    if (i == length)
        return text;

    QString shown = text;
    for (; i < length; ++i) {
        if (!units[i].isSurrogate())
            continue;
        if (units[i].isHighSurrogate() && i + 1 < length && units[i + 1].isLowSurrogate()) {
            ++i;  // a whole pair: a real character
            continue;
        }
        shown[i] = QChar(replacementCharacter);
    }
    return shown;
}

#ifndef Q_OS_WIN

NativeName::NativeName(QStringView name, QStringView more)
    : m_text(m_short)
{
    const qsizetype length = name.size() + more.size();
    if (length < qsizetype(sizeof m_short)) {
        char *out = m_short;
        for (const QStringView part : {name, more}) {
            const char16_t *units = part.utf16();
            const char16_t *end = units + part.size();
            while (units != end && *units > 0 && *units < 0x80)
                *out++ = char(*units++);
            if (units != end)
                break;
        }
        if (out == m_short + length) {
            *out = '\0';
            return;
        }
    }
    if (name.contains(QChar(u'\0')) || more.contains(QChar(u'\0'))) {
        m_text = nullptr;
        return;
    }
    // Not plain ASCII: the one conversion that knows every case.
    m_long = more.isEmpty() ? nativePath(name) : nativePath(QString(name + more));
    m_text = m_long.constData();
}

#endif
