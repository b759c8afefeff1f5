#pragma once

#include "unHistoryLines.h"

#include <QAbstractListModel>
#include <QByteArrayView>
#include <QStringList>
#include <QThread>

#include <chrono>
#include <functional>
#include <future>
#include <memory>

// The address history: the address box's item list and the text file it is kept in.
// The box uses this model directly, so what is shown and what is saved never drift apart.
class TAddressHistory final : public QAbstractListModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TAddressHistory)

public:
    using TEncoding = history::TEncoding;

    struct TDecoded
    {
        QStringList lines;
        TEncoding encoding = TEncoding::System;
    };

    // As kept: the lines and the encoding a save writes them in.
    struct TKept
    {
        history::THistoryLines lines;
        TEncoding encoding = TEncoding::System;
    };

    explicit TAddressHistory(QObject *parent = nullptr);
    ~TAddressHistory() override;

    // Follows a symbolic link to its target. A folder does not count: the program starts as
    // with no history, and a save then reports the folder. Anything else at the path counts,
    // so a pipe, a device or a link that may not be followed is reported by LoadFromFile
    // rather than silently ignored.
    static bool FileExists(const QString &fileName);

    // Replace the list with the file's lines. Throws toolkit::EFailure; the list is then
    // unchanged and the file is never replaced during this run.
    void LoadFromFile(const QString &fileName);
    // Starts reading the file on a thread of its own, so that reading a long history goes on
    // beside the rest of the program's start. The next LoadFromFile of the same file takes
    // what was read, waiting for it if need be; a read that failed is tried again then, as
    // the file may have come meanwhile. A save in between makes it read the file anew.
    void ReadAhead(const QString &fileName);
    // Position of the first entry equal to address ignoring letter case, or -1.
    int IndexOf(const QString &address) const;
    void Add(const QString &address);
    // Rewrite the whole file, atomically: the old file stays whole if anything fails. Another
    // copy of the program may have saved to it since it was read, so the file is read again,
    // under a lock, and keeps its lines as they are; the entries of ours it lacks are added
    // and the list becomes the merged one. The file keeps its encoding, permission bits and,
    // where we may, its group; a new file gets the usual mode for new files. Windows has
    // neither bits nor group: there it keeps its hidden and like marks, and permissions of its
    // own where it has them rather than its folder's.
    // Throws toolkit::EFailure naming the file and the reason; a file we may not write or
    // read is never replaced. First removes what saves that were killed part way left behind:
    // our own temporary files beside the target named as it plus ".saving-" and six random
    // characters, untouched for LeftoverAge.
    void SaveToFile(const QString &fileName);
    // As SaveToFile, on a thread of its own, for a save whose failure nobody is told of (the
    // program's start), so that writing a long history goes on beside the rest of the start.
    // What uses the list next (Add, LoadFromFile, SaveToFile) first waits for it; the merged
    // list arrives as it does after SaveToFile, and then, if the file was written, saved runs
    // (on this object's thread; what it throws goes unreported too).
    void SaveInBackground(const QString &fileName, std::function<void()> saved);
    // No save writes to its temporary file for anywhere near this long, so a save by another
    // copy of the program in the same folder is never disturbed.
    static constexpr std::chrono::minutes LeftoverAge{10};
    // How long a save waits for another copy's save to end; far longer than any save takes.
    // A program that keeps the file locked beyond it makes the save fail, not the box hang.
    static constexpr std::chrono::seconds LockPatience{10};

    // Every entry made a string; the box asks for the rows it shows through data().
    QStringList Items() const { return m_items.ToList(); }
    TEncoding Encoding() const { return m_encoding; }

    static TDecoded Decode(QByteArrayView bytes);
    static QByteArray Encode(const QStringList &lines, TEncoding encoding);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    void TakeLines(history::THistoryLines lines);
    // Waits for a save in the background, if any, and takes its list.
    void Settle();
    // Forgets a read ahead, once its thread has ended.
    void DropReadAhead();

    history::THistoryLines m_items;
    TEncoding m_encoding = TEncoding::System;
    QString m_unreadableFile; // absolute path of a history that failed to load
    // What ReadAhead started: the thread, what it will have read and from where.
    std::unique_ptr<QThread> m_reader;
    std::future<history::THistoryLines> m_readAhead;
    QString m_readAheadFile;
    // What SaveInBackground started.
    std::unique_ptr<QThread> m_saver;
    std::future<TKept> m_saved;
    std::function<void()> m_afterSave;
    quint64 m_backgroundSaves = 0;
};
