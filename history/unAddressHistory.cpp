#include "unAddressHistory.h"

#include "unFailure.h"
#include "unHistoryFile.h"

#include <QFileInfo>
#include <QMultiHash>

#include <algorithm>
#include <optional>
#include <utility>

using history::FileFailure;
using toolkit::EFailure;

namespace {

using history::SameAddress;
using history::THistoryLines;

QString AbsolutePath(const QString &fileName)
{
    return QFileInfo(fileName).absoluteFilePath();
}

// The file's lines as they are, then each of ours the file lacks, found as IndexOf finds it.
THistoryLines Merged(THistoryLines lines, const THistoryLines &ours)
{
    // Mostly the file is what we read or saved last, and ours adds an address or two to it:
    // only those are looked up.
    const qsizetype common = std::min(lines.size(), ours.size());
    qsizetype kept = lines.SharedRows(ours);
    while (kept < common && lines.SameRow(kept, ours, kept))
        ++kept;
    constexpr qsizetype FewAddresses = 16;
    if (ours.size() - kept <= FewAddresses) {
        for (qsizetype i = kept; i < ours.size(); ++i) {
            const QString address = ours.at(i);
            if (lines.IndexOf(address) < 0)
                lines.append(address);
        }
        return lines;
    }
    // Many, after another copy rewrote the file: one pass over it, not one for each address.
    QMultiHash<QString, qsizetype> byFolded;
    byFolded.reserve(lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i)
        byFolded.insert(lines.at(i).toCaseFolded(), i);
    for (qsizetype i = kept; i < ours.size(); ++i) {
        const QString address = ours.at(i);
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
std::optional<QList<std::pair<qsizetype, qsizetype>>> AddedRuns(const THistoryLines &items,
                                                                const THistoryLines &merged)
{
    QList<std::pair<qsizetype, qsizetype>> runs;
    qsizetype next = merged.SharedRows(items);
    for (qsizetype row = next; row < merged.size(); ++row) {
        if (next < items.size() && merged.SameRow(row, items, next)) {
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
TAddressHistory::TKept SaveMerged(const QString &target, const QString &path,
                                  const THistoryLines &ours, TAddressHistory::TEncoding encoding)
{
    history::THistoryFile current(target, path, TAddressHistory::LockPatience);
    TAddressHistory::TKept merged{ours, encoding};
    if (!current.Created()) {
        // Mostly the file is still the one ours were read from: then it is not read again.
        std::optional<QByteArray> bytes = current.ReadUnlessSame(ours.File(), path);
        // Whoever wrote the file last chose its encoding; an empty file tells none.
        const bool tells = bytes ? !bytes->isEmpty() : !ours.File().isEmpty();
        THistoryLines onDisk = bytes ? THistoryLines::Read(std::move(*bytes)) : ours.AsRead();
        if (tells)
            merged.encoding = onDisk.Encoding();
        merged.lines = Merged(std::move(onDisk), ours);
    }
    history::TSavingFile file(current, path);
    const THistoryLines::TEncoded encoded = merged.lines.Encode(merged.encoding);
    file.Write({encoded.kept, encoded.rest}, path);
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
    const THistoryLines lines = THistoryLines::Read(bytes.toByteArray());
    return {lines.ToList(), lines.Encoding()};
}

QByteArray TAddressHistory::Encode(const QStringList &lines, TEncoding encoding)
{
    return history::EncodeLines(lines, encoding);
}

namespace {

THistoryLines ReadFile(const QString &fileName, const QString &path)
{
    const history::TResolved target = history::Resolve(fileName);
    if (!target.refusal.isEmpty())
        throw FileFailure(u"open", path, target.refusal);
    if (const QString notAFile = history::NotAFile(target.path); !notAFile.isEmpty())
        throw FileFailure(u"open", path, notAFile);
    return THistoryLines::Read(history::ReadHistory(target.path, path));
}

} // namespace

void TAddressHistory::ReadAhead(const QString &fileName)
{
    DropReadAhead();
    m_readAheadFile = AbsolutePath(fileName);
    std::promise<THistoryLines> read;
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
    std::future<THistoryLines> ahead = std::exchange(m_readAhead, {});
    try {
        std::optional<THistoryLines> decoded;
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
        m_items = std::move(*decoded);
        m_encoding = m_items.Encoding();
        endResetModel();
    } catch (...) {
        // Replacing a file we could not read would silently discard every entry it holds.
        m_unreadableFile = path;
        throw;
    }
}

int TAddressHistory::IndexOf(const QString &address) const
{
    return int(m_items.IndexOf(address));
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

TAddressHistory::TKept Save(const QString &fileName, const QString &unreadableFile,
                            const THistoryLines &items, TAddressHistory::TEncoding encoding)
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
    TKept saved = Save(fileName, m_unreadableFile, m_items, m_encoding);
    m_encoding = saved.encoding;
    TakeLines(std::move(saved.lines));
}

void TAddressHistory::SaveInBackground(const QString &fileName, std::function<void()> saved)
{
    Settle();
    DropReadAhead(); // what it read is no longer the file
    m_afterSave = std::move(saved);
    std::promise<TKept> result;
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
        TKept saved = m_saved.get();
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
void TAddressHistory::TakeLines(THistoryLines lines)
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
        m_items.Insert(row, lines, row, count);
        endInsertRows();
    }
    // The same rows now, kept as the file's bytes again.
    m_items = std::move(lines);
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
