// Saves killed at random moments: the history file must always hold a whole list, the one
// before the save or the one after it, and what killed saves leave behind must not pile up.

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <chrono>

using namespace Qt::StringLiterals;

namespace {

constexpr int BaseEntries = 3000;
// Long enough for a run to finish several saves of a history this size, short enough that
// most kills land in the middle of one.
constexpr std::chrono::milliseconds LongestRun{40};
constexpr int Kills = 300;
constexpr int Timeout = 30000;

QByteArray ReadFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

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

// The number a writer printed last: how many entries its last finished save holds.
qsizetype LastSaved(const QByteArray &output)
{
    const QByteArray complete = output.first(output.lastIndexOf('\n') + 1).trimmed();
    return complete.isEmpty() ? -1 : complete.mid(complete.lastIndexOf('\n') + 1).toLongLong();
}

} // namespace

class TestCrashLoop final : public QObject
{
    Q_OBJECT

private slots:
    void killedSaves();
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

    const quint32 seed = QRandomGenerator::global()->generate();
    QRandomGenerator random(seed);
    const QByteArray context = "seed " + QByteArray::number(seed);
    qsizetype saved = BaseEntries;
    int leftovers = 0;
    const QDateTime started = QDateTime::currentDateTime();

    for (int killed = 0; killed < kills; ++killed) {
        QProcess writer;
        writer.setWorkingDirectory(dir.path());
        writer.start(QStringLiteral(HISTORY_WRITER), arguments);
        QVERIFY2(writer.waitForStarted(Timeout), qPrintable(writer.errorString()));
        // Most kills come after its first save, which cleaned up after the writer killed
        // before it; some come while it still loads or makes that first save.
        if (random.bounded(5) != 0) {
            while (!writer.canReadLine() && writer.state() == QProcess::Running)
                QVERIFY(writer.waitForReadyRead(Timeout));
            if (!writer.canReadLine()) {
                writer.waitForFinished(Timeout);
                QFAIL(qPrintable(u"the writer ended on its own: "_s +
                                 QString::fromLocal8Bit(writer.readAllStandardError()).trimmed()));
            }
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

        // At most what this kill left: everything older went at the first save after it, if
        // it got that far. What is left is then made to look old, as it would be when the
        // program runs again.
        const QFileInfoList entries =
            QDir(dir.path()).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        int left = 0;
        int aged = 0;
        for (const QFileInfo &entry : entries) {
            if (entry.fileName() == u"adressen.txt")
                continue;
            QVERIFY2(IsLeftover(entry.fileName()), qPrintable(entry.fileName()));
            if (entry.lastModified() < started.addSecs(-60)) {
                QVERIFY2(
                    !finishedASave,
                    qPrintable(u"kill %1: %2 was not removed"_s.arg(killed).arg(entry.fileName())));
                ++aged;
                continue;
            }
            QFile leftover(entry.filePath());
            QVERIFY(leftover.open(QIODevice::ReadWrite));
            QVERIFY(leftover.setFileTime(QDateTime::currentDateTime().addDays(-1),
                                         QFileDevice::FileModificationTime));
            ++left;
        }
        QVERIFY2(left <= 1, qPrintable(u"kill %1: %2 temporary files"_s.arg(killed).arg(left)));
        QVERIFY2(aged + left <= 2,
                 qPrintable(u"kill %1: %2 temporary files pile up"_s.arg(killed).arg(aged + left)));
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

QTEST_GUILESS_MAIN(TestCrashLoop)
#include "tst_crashloop.moc"
