#include "unAddressHistory.h"

#include "unFailure.h"
#include "unHistoryFile.h"

#include <QFileInfo>
#include <QMultiHash>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <optional>
#include <utility>

using history::FileFailure;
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

// The mark has been taken off already: a second one belongs to the first entry. Stateless,
// because a stateful decoder holds back a sequence cut off at the end of the file without
// reporting it: a legacy file ending in "\xE9" would silently lose its last character.
constexpr auto DecodeFlags =
    QStringConverter::Flag::ConvertInitialBom | QStringConverter::Flag::Stateless;

void AppendLines(const QString &text, QStringList &lines)
{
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
}

// A piece at a time, each ending after a line feed: one text of the whole file, twice its size
// again, cost a long history's first read more fresh memory than its lines. In these encodings
// a line end is one byte that is part of no longer sequence, so no character and no "\r\n"
// is cut. Nothing when strict and the encoding cannot read the file.
std::optional<QStringList> DecodeByteLines(QByteArrayView body, QStringConverter::Encoding encoding,
                                           bool strict)
{
    constexpr qsizetype PieceSize = 64 * 1024;
    QStringDecoder decoder(encoding, DecodeFlags);
    QStringList lines;
    while (!body.isEmpty()) {
        const qsizetype lineFeed =
            body.size() > PieceSize ? body.indexOf('\n', PieceSize - 1) : qsizetype(-1);
        const qsizetype end = lineFeed < 0 ? body.size() : lineFeed + 1;
        const QString text = decoder.decode(body.first(end));
        if (strict && decoder.hasError())
            return std::nullopt;
        AppendLines(text, lines);
        body = body.sliced(end);
    }
    return lines;
}

QString AbsolutePath(const QString &fileName)
{
    return QFileInfo(fileName).absoluteFilePath();
}

bool SameAddress(const QString &item, const QString &address)
{
    // Qt's case-insensitive comparison folds one character at a time, so strings of
    // different lengths never match: the size test only skips work.
    return item.size() == address.size() && item.compare(address, Qt::CaseInsensitive) == 0;
}

qsizetype Find(const QStringList &items, const QString &address)
{
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (SameAddress(items.at(i), address))
            return i;
    }
    return -1;
}

// The file's lines as they are, then each of ours the file lacks, found as IndexOf finds it.
QStringList Merged(QStringList lines, const QStringList &ours)
{
    // Mostly the file is what we read or saved last, and ours adds an address or two to it:
    // only those are looked up.
    const qsizetype kept =
        std::mismatch(lines.cbegin(), lines.cend(), ours.cbegin(), ours.cend()).second -
        ours.cbegin();
    constexpr qsizetype FewAddresses = 16;
    if (ours.size() - kept <= FewAddresses) {
        for (qsizetype i = kept; i < ours.size(); ++i) {
            if (Find(lines, ours.at(i)) < 0)
                lines.append(ours.at(i));
        }
        return lines;
    }
    // Many, after another copy rewrote the file: one pass over it, not one for each address.
    QMultiHash<QString, qsizetype> byFolded;
    byFolded.reserve(lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i)
        byFolded.insert(lines.at(i).toCaseFolded(), i);
    for (qsizetype i = kept; i < ours.size(); ++i) {
        const QString &address = ours.at(i);
        const QString folded = address.toCaseFolded();
        const auto [first, last] = byFolded.equal_range(folded);
        if (std::none_of(first, last,
                         [&](qsizetype at) { return SameAddress(lines.at(at), address); })) {
            byFolded.insert(folded, lines.size());
            lines.append(address);
        }
    }
    return lines;
}

// Where merged only adds lines to items, keeping all of them in their order: the runs of
// added lines, as (first row, count) in merged. Nothing when items are not all kept so.
std::optional<QList<std::pair<qsizetype, qsizetype>>> AddedRuns(const QStringList &items,
                                                                const QStringList &merged)
{
    QList<std::pair<qsizetype, qsizetype>> runs;
    qsizetype next = 0;
    for (qsizetype row = 0; row < merged.size(); ++row) {
        if (next < items.size() && merged.at(row) == items.at(next)) {
            ++next;
        } else if (!runs.isEmpty() && runs.last().first + runs.last().second == row) {
            ++runs.last().second;
        } else {
            runs.append({row, 1});
        }
    }
    if (next < items.size())
        return std::nullopt;
    return runs;
}

// Written whole beside the target, then renamed over it: a kill, a crash or a full disk at
// any moment leaves either the old file or the new one. A hard link to the old file keeps
// the old content: the rename cannot help but make the history a file of its own.
TAddressHistory::TDecoded SaveMerged(const QString &target, const QString &path,
                                     const QStringList &ours, TAddressHistory::TEncoding encoding)
{
    history::THistoryFile current(target, path, TAddressHistory::LockPatience);
    TAddressHistory::TDecoded merged{ours, encoding};
    if (!current.Created()) {
        const QByteArray bytes = current.Read(path);
        TAddressHistory::TDecoded onDisk = TAddressHistory::Decode(bytes);
        // Whoever wrote the file last chose its encoding; an empty file tells none.
        if (!bytes.isEmpty())
            merged.encoding = onDisk.encoding;
        merged.lines = Merged(std::move(onDisk.lines), ours);
    }
    history::TSavingFile file(current, path);
    file.Write(TAddressHistory::Encode(merged.lines, merged.encoding), path);
    file.Replace(path);
    history::SyncFolder(QFileInfo(target).absolutePath());
    return merged;
}

} // namespace

TAddressHistory::TAddressHistory(QObject *parent) : QAbstractListModel(parent) {}

TAddressHistory::~TAddressHistory()
{
    if (m_reader)
        m_reader->wait();
    if (m_saver)
        m_saver->wait();
}

bool TAddressHistory::FileExists(const QString &fileName)
{
    const history::TResolved target = history::Resolve(fileName);
    if (!target.refusal.isEmpty())
        return true; // there, but loading it reports why it may not be read
    return history::IsThereAndNoFolder(target.path);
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

    if (result.encoding == TEncoding::Utf16LE || result.encoding == TEncoding::Utf16BE) {
        AppendLines(QStringDecoder(ConverterFor(result.encoding), DecodeFlags).decode(body),
                    result.lines);
        return result;
    }
    if (auto lines = DecodeByteLines(body, ConverterFor(result.encoding),
                                     result.encoding == TEncoding::System)) {
        result.lines = std::move(*lines);
        return result;
    }
    // Not in the system encoding: most likely an older single-byte code page. Keep the bytes
    // exactly rather than turning them into replacement characters.
    result.encoding = TEncoding::Latin1;
    result.lines = *DecodeByteLines(body, QStringConverter::Latin1, false);
    return result;
}

QByteArray TAddressHistory::Encode(const QStringList &lines, TEncoding encoding)
{
    // A few thousand characters at a time: one text of the whole list, twice the file's size
    // again, made saving a long history several times slower. Pieces end at a line end, so
    // the encoder carries nothing from one piece to the next and the bytes are the same.
    constexpr qsizetype PieceSize = 16 * 1024;
    QStringEncoder encoder(ConverterFor(encoding));
    qsizetype length = 0;
    for (const QString &line : lines)
        length += line.size() + 2;
    const QByteArrayView mark = MarkFor(encoding);
    QByteArray bytes;
    bytes.reserve(mark.size() + encoder.requiredSpace(length));
    bytes += mark;
    QString piece;
    piece.reserve(PieceSize);
    for (const QString &line : lines) {
        piece += line;
        piece += u"\r\n";
        if (piece.size() >= PieceSize) {
            bytes += encoder.encode(piece);
            piece.resize(0); // keeps the buffer
        }
    }
    bytes += encoder.encode(piece);
    return bytes;
}

namespace {

TAddressHistory::TDecoded ReadFile(const QString &fileName, const QString &path)
{
    const history::TResolved target = history::Resolve(fileName);
    if (!target.refusal.isEmpty())
        throw FileFailure(u"open", path, target.refusal);
    if (const QString notAFile = history::NotAFile(target.path); !notAFile.isEmpty())
        throw FileFailure(u"open", path, notAFile);
    return TAddressHistory::Decode(history::ReadHistory(target.path, path));
}

} // namespace

void TAddressHistory::ReadAhead(const QString &fileName)
{
    DropReadAhead();
    m_readAheadFile = AbsolutePath(fileName);
    std::promise<TDecoded> read;
    m_readAhead = read.get_future();
    m_reader.reset(QThread::create([read = std::move(read), path = m_readAheadFile]() mutable {
        try {
            read.set_value(ReadFile(path, path));
        } catch (...) {
            read.set_exception(std::current_exception());
        }
    }));
    m_reader->start();
}

void TAddressHistory::DropReadAhead()
{
    if (m_reader)
        m_reader->wait();
    m_reader.reset();
    m_readAhead = {};
}

void TAddressHistory::LoadFromFile(const QString &fileName)
{
    Settle();
    const QString path = AbsolutePath(fileName);
    const bool readAhead = m_readAhead.valid() && m_readAheadFile == path;
    std::future<TDecoded> ahead = std::exchange(m_readAhead, {});
    try {
        std::optional<TDecoded> decoded;
        if (readAhead) {
            try {
                decoded = ahead.get();
            } catch (...) {
                // Read a while ago: the file may have come since. Its verdict is the one now.
            }
        }
        if (!decoded)
            decoded = ReadFile(fileName, path);
        beginResetModel();
        m_items = std::move(decoded->lines);
        m_encoding = decoded->encoding;
        endResetModel();
    } catch (...) {
        // Replacing a file we could not read would silently discard every entry it holds.
        m_unreadableFile = path;
        throw;
    }
}

int TAddressHistory::IndexOf(const QString &address) const
{
    return int(Find(m_items, address));
}

void TAddressHistory::Add(const QString &address)
{
    Settle();
    const int row = int(m_items.size());
    beginInsertRows({}, row, row);
    m_items.append(address);
    endInsertRows();
}

namespace {

TAddressHistory::TDecoded Save(const QString &fileName, const QString &unreadableFile,
                               const QStringList &items, TAddressHistory::TEncoding encoding)
{
    const QString path = AbsolutePath(fileName);
    if (!unreadableFile.isEmpty() && unreadableFile == path) {
        throw EFailure(QStringLiteral("The history file \"%1\" could not be read at start and "
                                      "was left untouched.")
                           .arg(path));
    }
    const history::TResolved target = history::Resolve(fileName);
    if (!target.refusal.isEmpty())
        throw FileFailure(u"open", path, target.refusal);
    if (const QString notAFile = history::NotAFile(target.path); !notAFile.isEmpty())
        throw FileFailure(u"create", path, notAFile);
    history::RemoveLeftovers(QFileInfo(target.path), TAddressHistory::LeftoverAge);
    return SaveMerged(target.path, path, items, encoding);
}

} // namespace

void TAddressHistory::SaveToFile(const QString &fileName)
{
    Settle();
    DropReadAhead(); // what it read is no longer the file
    TDecoded saved = Save(fileName, m_unreadableFile, m_items, m_encoding);
    m_encoding = saved.encoding;
    TakeLines(std::move(saved.lines));
}

void TAddressHistory::SaveInBackground(const QString &fileName, std::function<void()> saved)
{
    Settle();
    DropReadAhead(); // what it read is no longer the file
    m_afterSave = std::move(saved);
    std::promise<TDecoded> result;
    m_saved = result.get_future();
    const quint64 save = ++m_backgroundSaves;
    m_saver.reset(QThread::create([this, save, result = std::move(result),
                                   file = AbsolutePath(fileName), unreadable = m_unreadableFile,
                                   items = m_items, encoding = m_encoding]() mutable {
        try {
            result.set_value(Save(file, unreadable, items, encoding));
        } catch (...) {
            result.set_exception(std::current_exception());
        }
        // Dropped if the history goes first (its destructor waits for this thread), and
        // nothing to do once something else took this save's list.
        QMetaObject::invokeMethod(
            this,
            [this, save] {
                if (m_saver && m_backgroundSaves == save)
                    Settle();
            },
            Qt::QueuedConnection);
    }));
    m_saver->start();
}

void TAddressHistory::Settle()
{
    if (!m_saver)
        return;
    m_saver->wait();
    m_saver.reset();
    const std::function<void()> afterSave = std::exchange(m_afterSave, {});
    try {
        TDecoded saved = m_saved.get();
        m_encoding = saved.encoding;
        TakeLines(std::move(saved.lines));
        if (afterSave)
            afterSave();
    } catch (...) {
        // Nobody is told of a failed background save; the list stays as it was.
    }
}

// The box keeps its current row and text when the other copy's entries arrive as inserted
// rows; a reset would clear them, so it is kept for lines the file reordered or refolded.
void TAddressHistory::TakeLines(QStringList lines)
{
    constexpr qsizetype MostRuns = 64; // each moves every row after it
    const auto runs = AddedRuns(m_items, lines);
    if (!runs || runs->size() > MostRuns) {
        beginResetModel();
        m_items = std::move(lines);
        endResetModel();
        return;
    }
    for (const auto &[row, count] : *runs) {
        beginInsertRows({}, int(row), int(row + count - 1));
        m_items.insert(row, count, QString());
        std::copy_n(lines.cbegin() + row, count, m_items.begin() + row);
        endInsertRows();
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
