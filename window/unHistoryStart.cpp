#include "unHistoryStart.h"

#include "unFailure.h"

#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <utility>

using history::THistoryLines;

namespace {

// A relative name resolves against the current directory at the call, so a later change of
// directory makes Read load anew.
QString AbsolutePath(const QString &fileName)
{
    return QFileInfo(fileName).absoluteFilePath();
}

} // namespace

THistoryStart::THistoryStart(const QString &fileName) : m_readFile(AbsolutePath(fileName))
{
    m_read = QtConcurrent::run([file = m_readFile]() -> TLines {
        try {
            // A first start has no file: nothing to read, and no failure to unwind.
            if (!THistoryStore::Exists(file))
                return std::nullopt;
            return THistoryStore::Read(file);
        } catch (...) {
            return std::nullopt; // Read tries again
        }
    });
    QObject::connect(&m_saving, &QFutureWatcher<TLines>::finished, &m_saving, [this] { Finish(); });
}

THistoryStart::~THistoryStart()
{
    if (m_read)
        m_read->waitForFinished();
    // Only waits: the lines of a save still pending here are not handed on.
    m_saving.waitForFinished();
}

THistoryLines THistoryStart::Read(THistoryStore &store, const QString &fileName)
{
    if (m_read && AbsolutePath(fileName) == m_readFile) {
        // A failure was a while ago: the file may have come since.
        if (TLines read = std::exchange(m_read, std::nullopt)->result())
            return std::move(*read);
    }
    return store.Load(fileName);
}

void THistoryStart::Save(const THistoryStore &store, const QString &fileName, THistoryLines lines,
                         std::function<void(THistoryLines)> saved)
{
    // An earlier save's lines go to its own callback before m_saved is replaced.
    Finish();
    if (m_read) {
        // The read must end before the save starts writing what may be the same file.
        m_read->waitForFinished();
        m_read.reset();
    }
    m_saved = std::move(saved);
    m_saving.setFuture(QtConcurrent::run(
        [store, file = AbsolutePath(fileName), lines = std::move(lines)]() -> TLines {
            try {
                return store.Save(file, lines);
            } catch (...) {
                return std::nullopt; // nobody is told of a failed save at start
            }
        }));
}

void THistoryStart::Finish()
{
    if (!m_saved)
        return;
    m_saving.waitForFinished();
    // Emptied before the call, so the finished signal arriving after an explicit Finish does
    // nothing.
    const auto saved = std::exchange(m_saved, {});
    if (TLines lines = m_saving.result())
        saved(std::move(*lines));
}
