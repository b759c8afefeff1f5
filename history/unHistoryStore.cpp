#include "unHistoryStore.h"

#include "unFailure.h"
#include "unHistoryFile.h"

#include <QFileInfo>
#include <QMultiHash>

#include <algorithm>
#include <optional>
#include <utility>

using history::FileFailure;
using history::SameAddress;
using history::THistoryLines;

namespace {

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

// Written whole beside the target, then renamed over it: a kill, a crash or a full disk at
// any moment leaves either the old file or the new one. A hard link to the old file keeps
// the old content: the rename cannot help but make the history a file of its own.
THistoryLines SaveMerged(const history::TResolved &target, const THistoryLines &ours)
{
    history::THistoryFile current(target, THistoryStore::LockPatience);
    THistoryLines merged = ours;
    if (!current.Created()) {
        // Mostly the file is still the one ours were read from: then it is not read again.
        std::optional<QByteArray> bytes = current.ReadUnlessSame(ours.File());
        THistoryLines onDisk = bytes ? THistoryLines::Read(std::move(*bytes)) : ours.AsRead();
        // Whoever wrote the file last chose its encoding; an empty file tells none.
        if (onDisk.File().isEmpty())
            onDisk.WriteAs(ours.Encoding());
        merged = Merged(std::move(onDisk), ours);
    }
    history::TSavingFile file(current);
    const THistoryLines::TEncoded encoded = merged.Encode(merged.Encoding());
    file.Write({encoded.kept, encoded.rest});
    file.Replace();
    history::SyncFolder(QFileInfo(target.target).absolutePath());
    return merged;
}

} // namespace

bool THistoryStore::Exists(const QString &fileName)
{
    const history::TResolved target = history::Resolve(fileName);
    if (!target.refusal.isEmpty())
        return true; // there, but loading it reports why it may not be read
    return history::IsThereAndNoFolder(target.target);
}

THistoryLines THistoryStore::Read(const QString &fileName)
{
    const history::TResolved target = history::Resolve(fileName);
    if (!target.refusal.isEmpty())
        throw FileFailure(u"open", target.path, target.refusal);
    if (const QString notAFile = history::NotAFile(target.target); !notAFile.isEmpty())
        throw FileFailure(u"open", target.path, notAFile);
    return THistoryLines::Read(history::ReadHistory(target));
}

THistoryLines THistoryStore::Load(const QString &fileName)
{
    try {
        return Read(fileName);
    } catch (...) {
        // Replacing a file we could not read would silently discard every entry it holds.
        Refuse(fileName);
        throw;
    }
}

void THistoryStore::Refuse(const QString &fileName)
{
    m_unreadableFile = QFileInfo(fileName).absoluteFilePath();
}

THistoryLines THistoryStore::Save(const QString &fileName, const THistoryLines &lines) const
{
    const history::TResolved target = history::Resolve(fileName);
    if (!m_unreadableFile.isEmpty() && m_unreadableFile == target.path) {
        throw toolkit::EFailure(QStringLiteral("The history file \"%1\" could not be read at "
                                               "start and was left untouched.")
                                    .arg(target.path));
    }
    if (!target.refusal.isEmpty())
        throw FileFailure(u"open", target.path, target.refusal);
    if (const QString notAFile = history::NotAFile(target.target); !notAFile.isEmpty())
        throw FileFailure(u"create", target.path, notAFile);
    history::RemoveLeftovers(QFileInfo(target.target), LeftoverAge);
    return SaveMerged(target, lines);
}
