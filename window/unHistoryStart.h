#pragma once

#include "unHistoryStore.h"

#include <QFuture>
#include <QFutureWatcher>
#include <QString>

#include <functional>
#include <optional>

// The history's two steps at start that go on beside the start of the toolkit and the engine,
// each on a thread of the pool: reading the file, and the first save. The window waits for
// each where it needs its outcome; going, this waits for both.
class THistoryStart final
{
    Q_DISABLE_COPY_MOVE(THistoryStart)

public:
    // Starts reading fileName.
    explicit THistoryStart(const QString &fileName);
    ~THistoryStart();

    // The lines of fileName: what was read ahead, waiting for it if need be. A read that
    // failed is made again now, through store, as the file may have come meanwhile: its
    // verdict is the one that counts.
    history::THistoryLines Read(THistoryStore &store, const QString &fileName);
    // Saves lines as store does, on a thread. When it succeeds, saved gets the merged lines
    // on this thread, once: when the save ends, or at Finish if that comes first. A failure
    // goes unreported. What was read ahead is no longer the file: Read reads it anew.
    void Save(const THistoryStore &store, const QString &fileName, history::THistoryLines lines,
              std::function<void(history::THistoryLines)> saved);
    // Waits for a save that still runs and hands on its lines.
    void Finish();

private:
    // Nothing when the step failed.
    using TLines = std::optional<history::THistoryLines>;

    QString m_readFile;                    // absolute
    std::optional<QFuture<TLines>> m_read; // until taken or let go
    QFutureWatcher<TLines> m_saving;
    std::function<void(history::THistoryLines)> m_saved;
};
