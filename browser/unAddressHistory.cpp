#include "unAddressHistory.h"

#include "unFailure.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

using toolkit::EFailure;

namespace {

constexpr QByteArrayView Utf8Mark("\xEF\xBB\xBF");
constexpr QByteArrayView Utf16LEMark("\xFF\xFE");
constexpr QByteArrayView Utf16BEMark("\xFE\xFF");

QStringConverter::Encoding ConverterFor(TAddressHistory::TEncoding encoding)
{
    switch (encoding) {
    case TAddressHistory::TEncoding::Latin1:
        return QStringConverter::Latin1;
    case TAddressHistory::TEncoding::Utf8:
        return QStringConverter::Utf8;
    case TAddressHistory::TEncoding::Utf16LE:
        return QStringConverter::Utf16LE;
    case TAddressHistory::TEncoding::Utf16BE:
        return QStringConverter::Utf16BE;
    case TAddressHistory::TEncoding::System:
        break;
    }
    return QStringConverter::System;
}

QByteArrayView MarkFor(TAddressHistory::TEncoding encoding)
{
    switch (encoding) {
    case TAddressHistory::TEncoding::Utf8:
        return Utf8Mark;
    case TAddressHistory::TEncoding::Utf16LE:
        return Utf16LEMark;
    case TAddressHistory::TEncoding::Utf16BE:
        return Utf16BEMark;
    default:
        return {};
    }
}

// The mark has been taken off already: a second one belongs to the first entry.
constexpr auto DecodeFlags = QStringConverter::Flag::ConvertInitialBom;

QStringList SplitLines(const QString &text)
{
    QStringList lines;
    const qsizetype size = text.size();
    const QChar *chars = text.constData();
    qsizetype start = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = chars[i].unicode();
        if (c != u'\r' && c != u'\n')
            continue;
        lines.append(text.sliced(start, i - start));
        if (c == u'\r' && i + 1 < size && chars[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < size)
        lines.append(text.sliced(start));
    return lines;
}

QString AbsolutePath(const QString &fileName)
{
    return QFileInfo(fileName).absoluteFilePath();
}

} // namespace

TAddressHistory::TAddressHistory(QObject *parent) : QAbstractListModel(parent) {}

bool TAddressHistory::FileExists(const QString &fileName)
{
    return QFileInfo::exists(fileName);
}

TAddressHistory::TDecoded TAddressHistory::Decode(QByteArrayView bytes)
{
    TDecoded result;
    QByteArrayView body = bytes;
    if (bytes.startsWith(Utf8Mark))
        result.encoding = TEncoding::Utf8;
    else if (bytes.startsWith(Utf16LEMark))
        result.encoding = TEncoding::Utf16LE;
    else if (bytes.startsWith(Utf16BEMark))
        result.encoding = TEncoding::Utf16BE;
    body = body.sliced(MarkFor(result.encoding).size());

    QStringDecoder decoder(ConverterFor(result.encoding), DecodeFlags);
    QString text = decoder.decode(body);
    if (result.encoding == TEncoding::System && decoder.hasError()) {
        // Not in the system encoding: most likely an older single-byte code page. Keep
        // the bytes exactly rather than turning them into replacement characters.
        result.encoding = TEncoding::Latin1;
        text = QStringDecoder(QStringConverter::Latin1, DecodeFlags).decode(body);
    }
    result.lines = SplitLines(text);
    return result;
}

QByteArray TAddressHistory::Encode(const QStringList &lines, TEncoding encoding)
{
    qsizetype length = 0;
    for (const QString &line : lines)
        length += line.size() + 2;
    QString text;
    text.reserve(length);
    for (const QString &line : lines) {
        text += line;
        text += u"\r\n";
    }
    QStringEncoder encoder(ConverterFor(encoding));
    QByteArray bytes = MarkFor(encoding).toByteArray();
    bytes += encoder.encode(text);
    return bytes;
}

void TAddressHistory::LoadFromFile(const QString &fileName)
{
    const QString path = AbsolutePath(fileName);
    try {
        const QFileInfo info(fileName);
        // Opening a pipe or a device would block or never end; a folder cannot be read.
        if (info.exists() && !info.isFile()) {
            throw EFailure(QStringLiteral("Cannot open file \"%1\": %2")
                               .arg(path, info.isDir() ? QStringLiteral("it is a folder")
                                                       : QStringLiteral("not a regular file")));
        }
        QFile file(fileName);
        if (!file.open(QIODevice::ReadOnly)) {
            throw EFailure(
                QStringLiteral("Cannot open file \"%1\": %2").arg(path, file.errorString()));
        }
        const QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError) {
            throw EFailure(
                QStringLiteral("Cannot read file \"%1\": %2").arg(path, file.errorString()));
        }
        TDecoded decoded = Decode(bytes);
        beginResetModel();
        m_items = std::move(decoded.lines);
        m_encoding = decoded.encoding;
        endResetModel();
    } catch (...) {
        // Replacing a file we could not read would silently discard every entry it holds.
        m_unreadableFile = path;
        throw;
    }
}

int TAddressHistory::IndexOf(const QString &address) const
{
    // Qt's case-insensitive comparison folds one character at a time, so strings of
    // different lengths never match: the size test only skips work.
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        const QString &item = m_items.at(i);
        if (item.size() == address.size() && item.compare(address, Qt::CaseInsensitive) == 0) {
            return int(i);
        }
    }
    return -1;
}

void TAddressHistory::Add(const QString &address)
{
    const int row = int(m_items.size());
    beginInsertRows({}, row, row);
    m_items.append(address);
    endInsertRows();
}

void TAddressHistory::SaveToFile(const QString &fileName) const
{
    const QString path = AbsolutePath(fileName);
    if (!m_unreadableFile.isEmpty() && m_unreadableFile == path) {
        throw EFailure(QStringLiteral("The history file \"%1\" could not be read at start and "
                                      "was left untouched.")
                           .arg(path));
    }
    // QSaveFile writes a temporary file beside the target (a symbolic link's target) and
    // renames it over the old one only once everything was written and flushed.
    // Unbuffered, because a buffered QSaveFile can lose the error of a short write (a full
    // disk) and commit a cut-off file. Writing on after a short write yields the reason.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        throw EFailure(
            QStringLiteral("Cannot create file \"%1\": %2").arg(path, file.errorString()));
    }
    const QByteArray bytes = Encode(m_items, m_encoding);
    for (qint64 written = 0; written < bytes.size();) {
        const qint64 count = file.write(bytes.constData() + written, bytes.size() - written);
        if (count <= 0) {
            throw EFailure(
                QStringLiteral("Cannot write file \"%1\": %2").arg(path, file.errorString()));
        }
        written += count;
    }
    if (!file.commit()) {
        throw EFailure(
            QStringLiteral("Cannot write file \"%1\": %2").arg(path, file.errorString()));
    }
}

int TAddressHistory::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant TAddressHistory::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_items.size())
        return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return m_items.at(index.row());
    return {};
}
