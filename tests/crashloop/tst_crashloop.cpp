// Saves killed at random moments: the history file must always hold a whole list, the one
// before the save or the one after it, and what killed saves leave behind must not pile up.
// Two writers on one file must lose none of each other's entries. A run is replayed by
// setting TAMBERLY_CRASHLOOP_SEED to the seed its failure names.

#include "unFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <array>
#include <chrono>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

constexpr int BaseEntries = 3000;
// Long enough for a run to finish several saves of a history this size, short enough that
// most kills land in the middle of one.
constexpr std::chrono::milliseconds LongestRun{40};
constexpr int Kills = 300;
constexpr int Timeout = 30000;

using testfiles::ReadFile;

// The files a list of n entries is written as: entry i is "https://example.com/page/i".
class TExpectedFiles
{
public:
    QByteArrayView ForCount(qsizetype count)
    {
        while (m_ends.size() < count) {
            m_bytes += "https://example.com/page/" + QByteArray::number(m_ends.size()) + "\r\n";
            m_ends.append(m_bytes.size());
        }
        return QByteArrayView(m_bytes).first(count == 0 ? 0 : m_ends.at(count - 1));
    }

private:
    QByteArray m_bytes;
    QList<qsizetype> m_ends;
};

// A save's temporary file for adressen.txt.
bool IsLeftover(const QString &name)
{
    return QRegularExpression(u"^adressen\\.txt\\.saving-[A-Za-z0-9_-]{6}$"_s)
        .match(name)
        .hasMatch();
}

// The number a writer printed last: how many entries of its own its last finished save holds.
qsizetype LastSaved(const QByteArray &output)
{
    const QByteArray complete = output.first(output.lastIndexOf('\n') + 1).trimmed();
    return complete.isEmpty() ? -1 : complete.mid(complete.lastIndexOf('\n') + 1).toLongLong();
}

quint32 Seed()
{
    bool given = false;
    const quint32 seed = qEnvironmentVariable("TAMBERLY_CRASHLOOP_SEED").toUInt(&given);
    return given ? seed : QRandomGenerator::global()->generate();
}

void StartWriter(QProcess &writer, const QString &folder, const QStringList &arguments)
{
    writer.setWorkingDirectory(folder);
    writer.start(QStringLiteral(HISTORY_WRITER), arguments);
    QVERIFY2(writer.waitForStarted(Timeout), qPrintable(writer.errorString()));
}

void WaitForASave(QProcess &writer)
{
    while (!writer.canReadLine() && writer.state() == QProcess::Running)
        QVERIFY(writer.waitForReadyRead(Timeout));
    if (!writer.canReadLine()) {
        writer.waitForFinished(Timeout);
        QFAIL(qPrintable(u"the writer ended on its own: "_s +
                         QString::fromLocal8Bit(writer.readAllStandardError()).trimmed()));
    }
}

// Beside the history only what killed saves left, at most one file a writer: everything older
// went at the first save that finished since, if any did. What is left is then made to look
// old, as it would be when the program runs again; left counts it.
void AgeLeftovers(const QString &folder, int writers, bool savedSince, const QDateTime &started,
                  const QString &context, int &left)
{
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    left = 0;
    int aged = 0;
    for (const QFileInfo &entry : entries) {
        if (entry.fileName() == u"adressen.txt")
            continue;
        QVERIFY2(IsLeftover(entry.fileName()), qPrintable(entry.fileName()));
        if (entry.lastModified() < started.addSecs(-60)) {
            QVERIFY2(!savedSince,
                     qPrintable(u"%1: %2 was not removed"_s.arg(context, entry.fileName())));
            ++aged;
            continue;
        }
        QFile leftover(entry.filePath());
        QVERIFY(leftover.open(QIODevice::ReadWrite));
        QVERIFY(leftover.setFileTime(QDateTime::currentDateTime().addDays(-1),
                                     QFileDevice::FileModificationTime));
        ++left;
    }
    QVERIFY2(left <= writers, qPrintable(u"%1: %2 temporary files"_s.arg(context).arg(left)));
    QVERIFY2(aged + left <= 2 * writers,
             qPrintable(u"%1: %2 temporary files pile up"_s.arg(context).arg(aged + left)));
}

// What two writers saved: the base entries as they were, then the entries of each writer in
// the order it saved them, as far as it got. Empty with a problem when it is not that.
QMap<QString, qsizetype> SavedBy(const QByteArray &bytes, QByteArrayView base,
                                 const QStringList &names, QString &problem)
{
    QMap<QString, qsizetype> saved;
    for (const QString &name : names)
        saved[name] = 0;
    if (!bytes.startsWith(base) || !(bytes.size() == base.size() || bytes.endsWith("\r\n"))) {
        problem = u"the base entries are not whole"_s;
        return {};
    }
    const QString rest = QString::fromLatin1(bytes.sliced(base.size()));
    QStringList lines = rest.split(u"\r\n"_s);
    lines.removeLast(); // after the last line end
    for (const QString &line : std::as_const(lines)) {
        const qsizetype slash = line.lastIndexOf(u'/');
        const QString name = line.first(slash).sliced(line.first(slash).lastIndexOf(u'/') + 1);
        if (!saved.contains(name) ||
            line != u"https://example.com/"_s + name + u'/' + QString::number(saved[name])) {
            problem = u"unexpected entry "_s + line;
            return {};
        }
        ++saved[name];
    }
    return saved;
}

} // namespace

class TestCrashLoop final : public QObject
{
    Q_OBJECT

private slots:
    void killedSaves();
    void twoWritersTakeTurns();
    void killedSavesOfTwoWriters();
};

void TestCrashLoop::killedSaves()
{
    const QStringList arguments;
    const int kills = Kills;

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"adressen.txt"_s);
    TExpectedFiles expected;
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write(expected.ForCount(BaseEntries).toByteArray()) > 0);
    }

    const quint32 seed = Seed();
    QRandomGenerator random(seed);
    const QByteArray context = "seed " + QByteArray::number(seed);
    qsizetype saved = BaseEntries;
    int leftovers = 0;
    const QDateTime started = QDateTime::currentDateTime();

    for (int killed = 0; killed < kills; ++killed) {
        QProcess writer;
        StartWriter(writer, dir.path(), arguments);
        if (QTest::currentTestFailed())
            return;
        // Most kills come after its first save, which cleaned up after the writer killed
        // before it; some come while it still loads or makes that first save.
        if (random.bounded(5) != 0) {
            WaitForASave(writer);
            if (QTest::currentTestFailed())
                return;
        }
        QSignalSpy finished(&writer, &QProcess::finished);
        QTimer::singleShot(std::chrono::milliseconds(random.bounded(int(LongestRun.count()))),
                           Qt::PreciseTimer, &writer, [&writer] { writer.kill(); });
        QVERIFY(finished.wait(Timeout));
        QVERIFY2(writer.exitStatus() == QProcess::CrashExit,
                 qPrintable(u"the writer ended on its own: "_s +
                            QString::fromLocal8Bit(writer.readAllStandardError())));

        // The last save it reported, or the one after it that it did not live to report.
        qsizetype reported = LastSaved(writer.readAllStandardOutput());
        const bool finishedASave = reported >= 0;
        if (!finishedASave)
            reported = saved; // killed before its first save ended
        QVERIFY2(reported >= saved, context.constData());
        const QByteArray bytes = ReadFile(path);
        const qsizetype count = bytes.count("\r\n");
        QVERIFY2(count == reported || count == reported + 1,
                 qPrintable(u"kill %1: %2 entries on disk, %3 reported saved (%4)"_s.arg(killed)
                                .arg(count)
                                .arg(reported)
                                .arg(QString::fromLatin1(context))));
        QVERIFY2(bytes == expected.ForCount(count),
                 qPrintable(u"kill %1: the file is not a whole list (%2)"_s.arg(killed).arg(
                     QString::fromLatin1(context))));
        saved = count;

        int left = 0;
        AgeLeftovers(dir.path(), 1, finishedASave, started,
                     u"kill %1 (%2)"_s.arg(killed).arg(QString::fromLatin1(context)), left);
        if (QTest::currentTestFailed())
            return;
        leftovers += left;
    }

    // One save that ends normally leaves nothing but the history.
    QProcess writer;
    writer.setWorkingDirectory(dir.path());
    writer.start(QStringLiteral(HISTORY_WRITER), arguments + QStringList{u"--once"_s});
    QVERIFY(writer.waitForFinished(Timeout));
    QVERIFY2(writer.exitStatus() == QProcess::NormalExit && writer.exitCode() == 0,
             writer.readAllStandardError().constData());
    QCOMPARE(ReadFile(path), expected.ForCount(saved + 1).toByteArray());
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{u"adressen.txt"_s});

    qInfo("%d kills, %d temporary files left by them and removed, %lld entries at the end", kills,
          leftovers, qlonglong(saved + 1));
    // Few kills land while a temporary file exists; tst_addresshistory covers their removal
    // case by case, whatever this run happened to hit.
}

void TestCrashLoop::twoWritersTakeTurns()
{
    // Two copies of the program in one folder, saving by turns: each keeps the other's entries.
    constexpr int Turns = 20;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"adressen.txt"_s);
    TExpectedFiles expected;
    QByteArray bytes = expected.ForCount(3).toByteArray();
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write(bytes) > 0);
    }
    QProcess a;
    QProcess b;
    StartWriter(a, dir.path(), {u"--name"_s, u"a"_s, u"--turns"_s});
    StartWriter(b, dir.path(), {u"--name"_s, u"b"_s, u"--turns"_s});
    for (int turn = 0; turn < Turns; ++turn) {
        for (QProcess *writer : {&a, &b}) {
            writer->write("\n");
            WaitForASave(*writer);
            if (QTest::currentTestFailed())
                return;
            QCOMPARE(writer->readLine().trimmed(), QByteArray::number(turn + 1));
        }
        bytes += "https://example.com/a/" + QByteArray::number(turn) + "\r\n";
        bytes += "https://example.com/b/" + QByteArray::number(turn) + "\r\n";
    }
    for (QProcess *writer : {&a, &b}) {
        writer->closeWriteChannel();
        QVERIFY(writer->waitForFinished(Timeout));
        QVERIFY2(writer->exitStatus() == QProcess::NormalExit && writer->exitCode() == 0,
                 writer->readAllStandardError().constData());
    }
    QCOMPARE(ReadFile(path), bytes);
}

void TestCrashLoop::killedSavesOfTwoWriters()
{
    // Two copies of the program saving to one file at once, both killed at random moments:
    // every entry either reported saved is still there afterwards.
    constexpr int Rounds = 150;
    const QStringList names{u"a"_s, u"b"_s};
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"adressen.txt"_s);
    TExpectedFiles expected;
    const QByteArrayView base = expected.ForCount(BaseEntries);
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write(base.toByteArray()) > 0);
    }

    const quint32 seed = Seed();
    QRandomGenerator random(seed);
    const QString context = u"seed "_s + QString::number(seed);
    QMap<QString, qsizetype> saved{{names.at(0), 0}, {names.at(1), 0}};
    const QDateTime started = QDateTime::currentDateTime();

    for (int round = 0; round < Rounds; ++round) {
        const QString where = u"round %1 (%2)"_s.arg(round).arg(context);
        std::array<QProcess, 2> writers;
        for (int w = 0; w < 2; ++w) {
            StartWriter(writers[w], dir.path(), {u"--name"_s, names.at(w)});
            if (QTest::currentTestFailed())
                return;
        }
        for (QProcess &writer : writers) {
            if (random.bounded(5) != 0) {
                WaitForASave(writer);
                if (QTest::currentTestFailed())
                    return;
            }
        }
        std::array<std::unique_ptr<QSignalSpy>, 2> finished;
        for (int w = 0; w < 2; ++w) {
            QProcess &writer = writers[w];
            finished[w] = std::make_unique<QSignalSpy>(&writer, &QProcess::finished);
            QTimer::singleShot(std::chrono::milliseconds(random.bounded(int(LongestRun.count()))),
                               Qt::PreciseTimer, &writer, [&writer] { writer.kill(); });
        }
        bool savedSince = false;
        QMap<QString, qsizetype> reported;
        for (int w = 0; w < 2; ++w) {
            QVERIFY(finished[w]->count() > 0 || finished[w]->wait(Timeout));
            QVERIFY2(writers[w].exitStatus() == QProcess::CrashExit,
                     qPrintable(u"the writer ended on its own: "_s +
                                QString::fromLocal8Bit(writers[w].readAllStandardError())));
            const qsizetype last = LastSaved(writers[w].readAllStandardOutput());
            savedSince = savedSince || last >= 0;
            reported[names.at(w)] = last >= 0 ? last : saved[names.at(w)];
        }

        QString problem;
        const QMap<QString, qsizetype> onDisk = SavedBy(ReadFile(path), base, names, problem);
        QVERIFY2(problem.isEmpty(), qPrintable(where + u": "_s + problem));
        for (const QString &name : names) {
            // Its last save it reported, or the one after it that it did not live to report.
            QVERIFY2(onDisk[name] == reported[name] || onDisk[name] == reported[name] + 1,
                     qPrintable(u"%1: %2 entries of %3 on disk, %4 reported saved"_s.arg(where)
                                    .arg(onDisk[name])
                                    .arg(name)
                                    .arg(reported[name])));
            QVERIFY2(reported[name] >= saved[name], qPrintable(where));
        }
        saved = onDisk;

        int left = 0;
        AgeLeftovers(dir.path(), 2, savedSince, started, where, left);
        if (QTest::currentTestFailed())
            return;
    }

    // A save by each that ends normally: all of both there, and nothing but the history.
    for (const QString &name : names) {
        QProcess writer;
        StartWriter(writer, dir.path(), {u"--name"_s, name, u"--once"_s});
        if (QTest::currentTestFailed())
            return;
        QVERIFY(writer.waitForFinished(Timeout));
        QVERIFY2(writer.exitStatus() == QProcess::NormalExit && writer.exitCode() == 0,
                 writer.readAllStandardError().constData());
        ++saved[name];
    }
    QString problem;
    QCOMPARE(SavedBy(ReadFile(path), base, names, problem), saved);
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{u"adressen.txt"_s});
    qInfo("%d rounds, %lld entries of a and %lld of b at the end", Rounds,
          qlonglong(saved[names.at(0)]), qlonglong(saved[names.at(1)]));
}

QTEST_GUILESS_MAIN(TestCrashLoop)
#include "tst_crashloop.moc"
