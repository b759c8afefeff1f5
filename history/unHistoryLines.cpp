#include "unHistoryLines.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <cstring>
#include <vector>

namespace history {

namespace {

constexpr QByteArrayView Utf8Mark("\xEF\xBB\xBF");
constexpr QByteArrayView Utf16LEMark("\xFF\xFE");
constexpr QByteArrayView Utf16BEMark("\xFE\xFF");

// Qt reads and writes the system encoding as UTF-8 everywhere but on Windows.
#ifdef Q_OS_WIN
constexpr bool SystemIsUtf8 = false;
#else
constexpr bool SystemIsUtf8 = true;
#endif

QStringConverter::Encoding ConverterFor(TEncoding encoding)
{
    switch (encoding) {
    case TEncoding::Latin1:
        return QStringConverter::Latin1;
    case TEncoding::Utf8:
        return QStringConverter::Utf8;
    case TEncoding::Utf16LE:
        return QStringConverter::Utf16LE;
    case TEncoding::Utf16BE:
        return QStringConverter::Utf16BE;
    case TEncoding::System:
        break;
    }
    return QStringConverter::System;
}

QByteArrayView MarkFor(TEncoding encoding)
{
    switch (encoding) {
    case TEncoding::Utf8:
        return Utf8Mark;
    case TEncoding::Utf16LE:
        return Utf16LEMark;
    case TEncoding::Utf16BE:
        return Utf16BEMark;
    default:
        return {};
    }
}

bool IsUtf16(TEncoding encoding)
{
    return encoding == TEncoding::Utf16LE || encoding == TEncoding::Utf16BE;
}

// The byte-order mark has been taken off already: a second one belongs to the first entry.
// Stateless, because a stateful decoder holds back a sequence cut off at the end of the file
// without reporting it: a legacy file ending in "\xE9" would silently lose its last character.
constexpr auto DecodeFlags =
    QStringConverter::Flag::ConvertInitialBom | QStringConverter::Flag::Stateless;

bool IsAscii(QByteArrayView bytes)
{
    // Eight bytes at a time: most histories are plain ASCII from end to end.
    constexpr quint64 HighBits = 0x8080808080808080;
    const char *at = bytes.data();
    const char *const end = at + bytes.size();
    quint64 any = 0;
    for (; end - at >= 8; at += 8) {
        quint64 word = 0;
        std::memcpy(&word, at, sizeof word);
        any |= word;
    }
    for (; at < end; ++at)
        any |= static_cast<unsigned char>(*at);
    return (any & HighBits) == 0;
}

// Where the next c is in bytes from from on; bytes.size() when there is none.
qsizetype Find(QByteArrayView bytes, char c, qsizetype from)
{
    const void *found = std::memchr(bytes.data() + from, c, size_t(bytes.size() - from));
    return found ? static_cast<const char *>(found) - bytes.data() : bytes.size();
}

// Whether every sequence of body is valid in encoding. A piece at a time into one buffer, each
// ending after a line feed: in these encodings a line end is one byte that is part of no
// longer sequence, so none is cut.
bool IsValid(QByteArrayView body, TEncoding encoding)
{
    constexpr qsizetype PieceSize = 64 * 1024;
    QStringDecoder decoder(ConverterFor(encoding), DecodeFlags);
    std::vector<QChar> buffer;
    while (!body.isEmpty()) {
        const qsizetype lineFeed =
            body.size() > PieceSize ? body.indexOf('\n', PieceSize - 1) : qsizetype(-1);
        const qsizetype end = lineFeed < 0 ? body.size() : lineFeed + 1;
        // Plain ASCII is valid in every encoding read here.
        if (!IsAscii(body.first(end))) {
            buffer.resize(size_t(decoder.requiredSpace(end)));
            decoder.appendToBuffer(buffer.data(), body.first(end));
            if (decoder.hasError())
                return false;
        }
        body = body.sliced(end);
    }
    return true;
}

char16_t UnitAt(const char *bytes, TEncoding encoding)
{
    const auto low = static_cast<unsigned char>(bytes[encoding == TEncoding::Utf16LE ? 0 : 1]);
    const auto high = static_cast<unsigned char>(bytes[encoding == TEncoding::Utf16LE ? 1 : 0]);
    return char16_t(high << 8 | low);
}

// A few thousand characters at a time: one text of the whole list, twice the file's size
// again, made saving a long history several times slower. Pieces end at a line end, so the
// encoder carries nothing from one piece to the next and the bytes are the same.
template <typename Line>
void AppendEncoded(QByteArray &bytes, TEncoding encoding, qsizetype from, qsizetype to, Line line)
{
    constexpr qsizetype PieceSize = 16 * 1024;
    QStringEncoder encoder(ConverterFor(encoding));
    QString piece;
    piece.reserve(PieceSize);
    for (qsizetype row = from; row < to; ++row) {
        piece += line(row);
        piece += u"\r\n";
        if (piece.size() >= PieceSize) {
            bytes += encoder.encode(piece);
            piece.resize(0); // keeps the buffer
        }
    }
    bytes += encoder.encode(piece);
}

} // namespace

THistoryLines THistoryLines::Read(QByteArray file)
{
    THistoryLines lines;
    if (file.startsWith(Utf8Mark))
        lines.m_encoding = TEncoding::Utf8;
    else if (file.startsWith(Utf16LEMark))
        lines.m_encoding = TEncoding::Utf16LE;
    else if (file.startsWith(Utf16BEMark))
        lines.m_encoding = TEncoding::Utf16BE;
    const qsizetype start = MarkFor(lines.m_encoding).size();
    lines.m_file = std::move(file);
    const char *bytes = lines.m_file.constData();
    const qsizetype size = lines.m_file.size();
    bool crLfOnly = true;

    if (IsUtf16(lines.m_encoding)) {
        qsizetype lineStart = start;
        for (qsizetype at = start; at + 1 < size; at += 2) {
            const char16_t unit = UnitAt(bytes + at, lines.m_encoding);
            if (unit != u'\r' && unit != u'\n')
                continue;
            lines.m_starts.append(lineStart);
            if (unit == u'\r' && at + 3 < size && UnitAt(bytes + at + 2, lines.m_encoding) == u'\n')
                at += 2;
            lineStart = at + 2;
        }
        // A lone byte after the byte-order mark reads as nothing at all.
        if (lineStart < size && size - start > 1)
            lines.m_starts.append(lineStart);
        // Not checked: the lines are compared and saved as strings.
        return lines;
    }

    const QByteArrayView whole(lines.m_file);
    // Where the next "\r" and "\n" are, each looked for again only once passed.
    qsizetype cr = -1;
    qsizetype lf = -1;
    for (qsizetype lineStart = start; lineStart < size;) {
        if (cr < lineStart)
            cr = Find(whole, '\r', lineStart);
        if (lf < lineStart)
            lf = Find(whole, '\n', lineStart);
        lines.m_starts.append(lineStart);
        const qsizetype end = std::min(cr, lf);
        if (end == cr && cr + 1 < size && lf == cr + 1) {
            lineStart = lf + 1;
        } else {
            lineStart = end + 1;
            crLfOnly = false;
        }
    }
    const QByteArrayView body = whole.sliced(start);
    const bool ascii = IsAscii(body);
    lines.m_ascii = ascii;
    // Plain ASCII is valid in every encoding read here.
    const bool valid = ascii || IsValid(body, lines.m_encoding);
    // Not in the system encoding: most likely an older single-byte code page. Keep the bytes
    // exactly rather than turning them into replacement characters.
    if (lines.m_encoding == TEncoding::System && !valid)
        lines.m_encoding = TEncoding::Latin1;
    // Valid lines encode back to the same bytes and compare as bytes, but for code pages that
    // read two sequences as the same character.
    const bool roundTrips =
        lines.m_encoding == TEncoding::Latin1 ||
        (valid && (lines.m_encoding == TEncoding::Utf8 || SystemIsUtf8 || ascii));
    lines.m_asWritten = crLfOnly && roundTrips;
    lines.m_valid = roundTrips;
    return lines;
}

THistoryLines THistoryLines::AsRead() const
{
    if (m_starts.isEmpty())
        return Read(m_file);
    THistoryLines lines = *this;
    lines.m_added.clear();
    return lines;
}

void THistoryLines::WriteAs(TEncoding encoding)
{
    // The file's bytes, if any, are read in the encoding they came in: made strings first.
    Unpack();
    m_encoding = encoding;
}

THistoryLines::TSpan THistoryLines::Span(qsizetype row) const
{
    const qsizetype start = m_starts.at(row);
    const qsizetype next = row + 1 < m_starts.size() ? m_starts.at(row + 1) : m_file.size();
    return {start, next - start};
}

// The line without its line end. A line holds no "\r" or "\n", so what ends it is its end.
QByteArrayView THistoryLines::Bytes(qsizetype row) const
{
    const auto [start, size] = Span(row);
    QByteArrayView line = QByteArrayView(m_file).sliced(start, size);
    if (IsUtf16(m_encoding)) {
        const auto endsWith = [&](char16_t unit) {
            return line.size() >= 2 && line.size() % 2 == 0 &&
                   UnitAt(line.data() + line.size() - 2, m_encoding) == unit;
        };
        if (endsWith(u'\n'))
            line.chop(2);
        if (endsWith(u'\r'))
            line.chop(2);
        return line;
    }
    if (line.endsWith('\n'))
        line.chop(1);
    if (line.endsWith('\r'))
        line.chop(1);
    return line;
}

// Decoded with its line end, as the whole file would be: a sequence cut short by the line end
// reads as it does there.
QString THistoryLines::Decoded(qsizetype row) const
{
    const auto [start, size] = Span(row);
    // The decoder drops a lone byte that is all it is given; after UTF-16 code units it is
    // read as the replacement character.
    if (size == 1 && IsUtf16(m_encoding))
        return QString(QChar::ReplacementCharacter);
    QString line = QStringDecoder(ConverterFor(m_encoding), DecodeFlags)
                       .decode(QByteArrayView(m_file).sliced(start, size));
    if (line.endsWith(u'\n'))
        line.chop(1);
    if (line.endsWith(u'\r'))
        line.chop(1);
    return line;
}

QString THistoryLines::at(qsizetype row) const
{
    return row < m_starts.size() ? Decoded(row) : m_added.at(row - m_starts.size());
}

qsizetype THistoryLines::IndexOf(const QString &address) const
{
    const qsizetype length = address.size();
    const bool utf16 = IsUtf16(m_encoding);
    for (qsizetype row = 0; row < m_starts.size(); ++row) {
        const QByteArrayView line = Bytes(row);
        // No character takes less than a byte, or a UTF-16 code unit.
        if ((utf16 ? (line.size() + 1) / 2 : line.size()) < length)
            continue;
        // Plain ASCII reads the same in every byte encoding: compared without decoding.
        if (!utf16 && (m_encoding == TEncoding::Latin1 || m_ascii || IsAscii(line))) {
            if (line.size() == length &&
                QLatin1StringView(line).compare(address, Qt::CaseInsensitive) == 0)
                return row;
            continue;
        }
        if (SameAddress(Decoded(row), address))
            return row;
    }
    for (qsizetype i = 0; i < m_added.size(); ++i) {
        if (SameAddress(m_added.at(i), address))
            return m_starts.size() + i;
    }
    return -1;
}

bool THistoryLines::SameRow(qsizetype row, const THistoryLines &other, qsizetype otherRow) const
{
    if (row < m_starts.size() && otherRow < other.m_starts.size() &&
        m_encoding == other.m_encoding && m_valid && other.m_valid)
        return Bytes(row) == other.Bytes(otherRow);
    return at(row) == other.at(otherRow);
}

qsizetype THistoryLines::SharedRows(const THistoryLines &other) const
{
    const bool shared = m_file.isSharedWith(other.m_file) &&
                        m_starts.constData() == other.m_starts.constData() &&
                        m_starts.size() == other.m_starts.size();
    return shared ? m_starts.size() : 0;
}

void THistoryLines::Unpack()
{
    m_added = ToList();
    m_file.clear();
    m_starts.clear();
    m_asWritten = false;
}

QStringList THistoryLines::ToList() const
{
    QStringList lines;
    lines.reserve(size());
    for (qsizetype row = 0; row < m_starts.size(); ++row)
        lines.append(Decoded(row));
    lines += m_added;
    return lines;
}

THistoryLines::TEncoded THistoryLines::Encode(TEncoding encoding) const
{
    TEncoded encoded;
    qsizetype first = 0;
    if (m_asWritten && encoding == m_encoding) {
        encoded.kept = m_file; // its byte-order mark is the encoding's
        first = m_starts.size();
    } else {
        encoded.rest += MarkFor(encoding);
    }
    AppendEncoded(encoded.rest, encoding, first, size(), [this](qsizetype row) { return at(row); });
    return encoded;
}

bool SameAddress(QStringView item, const QString &address)
{
    // Qt's case-insensitive comparison folds one character at a time, so strings of
    // different lengths never match: the size test only skips work.
    return item.size() == address.size() && item.compare(address, Qt::CaseInsensitive) == 0;
}

QByteArray EncodeLines(const QStringList &lines, TEncoding encoding)
{
    qsizetype length = 0;
    for (const QString &line : lines)
        length += line.size() + 2;
    const QByteArrayView mark = MarkFor(encoding);
    QByteArray bytes;
    bytes.reserve(mark.size() + QStringEncoder(ConverterFor(encoding)).requiredSpace(length));
    bytes += mark;
    AppendEncoded(bytes, encoding, 0, lines.size(),
                  [&lines](qsizetype row) -> const QString & { return lines.at(row); });
    return bytes;
}

} // namespace history
