// The history file: every encoding it can come in, its line ends, and what happens when the
// disk does not cooperate.

#include "unAddressHistory.h"
#include "unFailure.h"
#include "unFiles.h"
#include "unHistoryStart.h"
#include "unHistoryStore.h"

#include <QAbstractItemModelTester>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <limits>
#include <optional>

#ifdef Q_OS_UNIX
#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#ifdef Q_OS_LINUX
#include <cerrno>
#include <cstring>
#include <sys/mount.h>
#include <sys/sysmacros.h>
#endif

using namespace Qt::StringLiterals;
using history::EncodeLines;
using history::TEncoding;
using history::THistoryLines;

namespace {

// What the window keeps of the history: the box's list and the store of its file.
struct THistory
{
    THistoryStore store;
    TAddressHistory list;

    // If the store throws, Replace is not reached and the list keeps what it had; the tests of
    // unreadable files count on that when they look at the list afterwards.
    void Load(const QString &path) { list.Replace(store.Load(path)); }
    // The store gets the list's lines and gives back what is now in the file, which may include
    // lines of another copy. A failed save throws before Replace, so addresses added earlier
    // remain in the list.
    void Save(const QString &path) { list.Replace(store.Save(path, list.Lines())); }
    void Add(const QString &address) { list.Add(address); }
    int IndexOf(const QString &address) const { return list.IndexOf(address); }
    QStringList Items() const { return list.Items(); }
    TEncoding Encoding() const { return list.Encoding(); }
    int rowCount() const { return list.rowCount(); }
};

struct TDecoded
{
    QStringList lines;
    TEncoding encoding = TEncoding::System;
};

TDecoded Decode(const QByteArray &bytes)
{
    // Goes through the same reader as a load but without a file, so a test can work out expected
    // lines and encoding from bytes alone.
    const THistoryLines lines = THistoryLines::Read(bytes);
    return {lines.ToList(), lines.Encoding()};
}

using testfiles::ReadFile;

// Fails the test where the file cannot be written.
void WriteFile(const QString &path, const QByteArray &bytes)
{
    // QVERIFY2 returns from the function it stands in, which is why this one returns void. By
    // default the calling test runs on after the failure has been recorded.
    QVERIFY2(testfiles::WriteFile(path, bytes), qPrintable(path));
}

QByteArray Utf16(const QString &text, bool littleEndian)
{
    QByteArray bytes;
    // Works on UTF-16 units and adds no byte order mark; callers put that in front themselves. For
    // the euro sign, U+20AC, hi is 0x20 and lo is 0xAC, so little endian gives AC 20 and big
    // endian 20 AC.
    for (QChar c : text) {
        const char hi = char(c.unicode() >> 8);
        const char lo = char(c.unicode() & 0xFF);
        bytes.append(littleEndian ? lo : hi).append(littleEndian ? hi : lo);
    }
    return bytes;
}

// Whatever failure is thrown, its message; empty when nothing was thrown.
template <typename Body> QString FailureOf(Body &&body)
{
    // Catches toolkit::EFailure alone; any other exception leaves the helper and reaches the test.
    // Since an empty result means success, comparing it with an empty string checks that the body
    // ran through.
    try {
        body();
    } catch (const toolkit::EFailure &failure) {
        return failure.Message();
    }
    return {};
}

QByteArray NativePath(const QString &path)
{
    return QFile::encodeName(path);
}

struct stat StatusOf(const QString &path)
{
    // Zeroed first because the result of lstat is not checked: a path that does not exist gives
    // all zeros, which notAFile uses for a device it did not make. lstat describes a symbolic link
    // itself, not its target.
    struct stat status = {};
    lstat(NativePath(path).constData(), &status);
    return status;
}

// "https://a/*3" stands for https://a/0, https://a/1 and https://a/2.
QStringList Expand(const QStringList &entries)
{
    QStringList expanded;
    for (const QString &entry : entries) {
        const qsizetype star = entry.lastIndexOf(u'*');
        if (star < 0) {
            expanded += entry;
            continue;
        }
        for (int i = 0; i < entry.sliced(star + 1).toInt(); ++i)
            expanded += entry.first(star) + QString::number(i);
    }
    return expanded;
}

// The other user of the tests that need one: a user without any rights of ours. Only root
// can give files to it, so there is none for the others.
struct TOtherUser
{
    uid_t uid = 0;
    gid_t gid = 0;
};

std::optional<TOtherUser> OtherUser()
{
    // Giving files away needs root, so without it there is no second user and the tests that need
    // one are skipped. The same happens where the system has no group called nogroup, as on
    // distributions that name it differently.
    if (geteuid() != 0)
        return std::nullopt;
    const passwd *user = getpwnam("nobody");
    const group *group = getgrnam("nogroup");
    if (!user || !group)
        return std::nullopt;
    return TOtherUser{user->pw_uid, group->gr_gid};
}

// main looks for this argument before it sets up the test run, and saveAsAnotherUser passes it to
// the copy of the program that it starts.
constexpr char SaveAsChildArgument[] = "--save-as-child";
const QString ChildAddress = u"https://child.example/"_s;

// The window's start, in the child saveAsAnotherUser runs as another user: read the history,
// add the start page, save.
int SaveAsChild(const QString &path)
{
    // The exit code tells the parent whether the save worked, and the message goes to stdout by
    // itself so that it can be compared word for word; other output, on stderr, does not mix with
    // it. The history is loaded only where one exists, since having none yet is no failure.
    try {
        THistory history;
        if (THistoryStore::Exists(path))
            history.Load(path);
        history.Add(ChildAddress);
        history.Save(path);
        return 0;
    } catch (const toolkit::EFailure &failure) {
        std::fputs(failure.what(), stdout);
        return 1;
    }
}

// A file of a few hundred kilobytes, longer than any piece a reader might take at once, with
// lines of many lengths, all three line ends and, unless ascii, characters of two and three
// bytes in UTF-8 all over it. The lines and the bytes.
std::pair<QStringList, QByteArray> LongFile(bool ascii)
{
    static constexpr std::array<QByteArrayView, 3> Ends{"\r\n", "\n", "\r"};
    QStringList lines;
    QByteArray bytes;
    for (int i = 0; i < 6000; ++i) {
        QString line = ascii ? u"https://cafe-"_s : u"https://caf\u00e9-\u20ac-"_s;
        line.append(QString(i * 7 % 113, QChar(u'a' + i % 26)));
        bytes += line.toUtf8() + Ends[std::size_t(i) % Ends.size()];
        lines.append(std::move(line));
    }
    return {lines, bytes};
}

} // namespace

// Checks the history file from its bytes up to the list that the box shows. Most tests write a
// file, go through THistory to load, add and save, and compare the bytes on disk, the list and the
// folder's content; those for THistoryStart do the same with reading ahead and saving in the
// background. Failures are compared by their message, since the refusal to overwrite a history has
// several distinct reasons. What needs root, another user or Linux is skipped where that is
// absent.
class TestAddressHistory final : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void load_data();
    void load();
    void saveRoundTrip_data();
    void saveRoundTrip();
    void find_data();
    void find();
    void modelIsTheList();

    void existenceFollowsLinks();
    void saveReplacesLinkTarget();
    void linksInSharedFolders_data();
    void linksInSharedFolders();
    void readAheadHasTheSameOutcome_data();
    void readAheadHasTheSameOutcome();
    void readAheadIsNeverStale();
    void saveInBackground();
    void failedSaveInBackground();
    void notAFile_data();
    void notAFile();
    void unreadableHistoryIsNeverReplaced();
    void modeKept_data();
    void modeKept();
    void saveAsAnotherUser_data();
    void saveAsAnotherUser();
    void twoCopiesInOneFolder_data();
    void twoCopiesInOneFolder();
    void saveReadsWhatChanged_data();
    void saveReadsWhatChanged();
    void mergedListIsShownAnew();
    void lockedByAnotherProgram();
    void missingParentFolder();
    void failedWriteKeepsOldFile();
    void fullDisk_data();
    void fullDisk();
    void leftoversOfKilledSaves_data();
    void leftoversOfKilledSaves();

    void hostileBytes_data();
    void hostileBytes();
    void hugeFiles();
    void oversizedFileIsUnreadable_data();
    void oversizedFileIsUnreadable();

private:
    QString FilePath() const { return m_dir->filePath(QStringLiteral("adressen.txt")); }
    // A pointer, so that init can put a new folder in its place for every test and data row.
    // Assigning it destroys the previous QTemporaryDir, which removes that folder with whatever
    // the row left in it.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestAddressHistory::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestAddressHistory::load_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<TEncoding>("encoding");

    const QString e = QStringLiteral("https://caf\u00e9.example/");
    QTest::newRow("utf-8 mark") << QByteArray("\xEF\xBB\xBFhttps://a/\r\n") + e.toUtf8() + "\r\n"
                                << QStringList{u"https://a/"_s, e} << TEncoding::Utf8;
    QTest::newRow("utf-16 le mark")
        << QByteArray("\xFF\xFE") + Utf16(u"https://a/\r\n"_s + e + u"\r\n", true)
        << QStringList{u"https://a/"_s, e} << TEncoding::Utf16LE;
    QTest::newRow("utf-16 be mark")
        << QByteArray("\xFE\xFF") + Utf16(u"https://a/\r\n"_s + e + u"\r\n", false)
        << QStringList{u"https://a/"_s, e} << TEncoding::Utf16BE;
    // Assumes that the system encoding of the test run is UTF-8: the bytes are UTF-8 and System is
    // the encoding expected.
    QTest::newRow("no mark, system encoding")
        << QByteArray("https://a/\r\n") + e.toUtf8() + "\r\n"
        << QStringList{u"https://a/"_s, e} << TEncoding::System;
    // 0xE9 would open a three-byte sequence in UTF-8, but a full stop follows, so the bytes are
    // not valid UTF-8 and are expected to be read as Latin-1, where 0xE9 is é.
    QTest::newRow("no mark, legacy code page")
        << QByteArray("https://a/\r\nhttps://caf\xE9.example/\r\n")
        << QStringList{u"https://a/"_s, e} << TEncoding::Latin1;
    // Here nothing follows the 0xE9. A decoder working in pieces could hold it back as the start
    // of a sequence still to come, so the end of the file has to settle the question.
    QTest::newRow("legacy code page, cut-off sequence at the very end")
        << QByteArray("https://a/\r\nhttps://caf\xE9")
        << QStringList{u"https://a/"_s, u"https://caf\u00e9"_s} << TEncoding::Latin1;
    // CR LF counts as one end, but LF CR as two, so the sequence between d and e leaves an empty
    // line there.
    QTest::newRow("mixed line ends")
        << QByteArray("a\r\nb\nc\rd\n\re")
        << QStringList{u"a"_s, u"b"_s, u"c"_s, u"d"_s, u""_s, u"e"_s} << TEncoding::System;
    QTest::newRow("empty middle line, last line without end")
        << QByteArray("https://a/\r\n\r\nhttps://b/")
        << QStringList{u"https://a/"_s, QString(), u"https://b/"_s} << TEncoding::System;
    QTest::newRow("duplicates kept") << QByteArray("x\r\nX\r\nx\r\n")
                                     << QStringList{u"x"_s, u"X"_s, u"x"_s} << TEncoding::System;
    QTest::newRow("blanks kept") << QByteArray(" a \r\n\t\r\n") << QStringList{u" a "_s, u"\t"_s}
                                 << TEncoding::System;
    QTest::newRow("empty file") << QByteArray() << QStringList() << TEncoding::System;
    QTest::newRow("only a utf-8 mark")
        << QByteArray("\xEF\xBB\xBF") << QStringList() << TEncoding::Utf8;
    QTest::newRow("only a utf-16 mark")
        << QByteArray("\xFF\xFE") << QStringList() << TEncoding::Utf16LE;
    // An end closes a line instead of separating two: a single CR LF is one empty line, while the
    // empty file above has no lines at all. A last line without an end still counts.
    QTest::newRow("one line end") << QByteArray("\r\n") << QStringList{QString()}
                                  << TEncoding::System;
    const auto [longLines, longBytes] = LongFile(false);
    QTest::newRow("long file") << longBytes << longLines << TEncoding::System;
    QTest::newRow("long file with a mark")
        << QByteArray("\xEF\xBB\xBF") + longBytes << longLines << TEncoding::Utf8;
    // Told from the system encoding by a byte near the end, far from the first.
    auto [legacyLines, legacyBytes] = LongFile(true);
    legacyLines.append(u"https://caf\u00e9.example/"_s);
    QTest::newRow("long file, legacy code page near the end")
        << legacyBytes + "https://caf\xE9.example/\r\n"
        << legacyLines << TEncoding::Latin1;
    // The length is given because the literal holds NUL bytes: two for the mark, two each for a
    // and the line feed, one for Z. Half a character is expected to become U+FFFD on a line of its
    // own. The literal is split so that the a is not read as another digit of \xFE.
    QTest::newRow("utf-16 le, a lone byte after the last line end")
        << QByteArray("\xFF\xFE"
                      "a\0\n\0Z",
                      7)
        << QStringList{u"a"_s, u"\uFFFD"_s} << TEncoding::Utf16LE;
    QTest::newRow("utf-16 be, a lone byte after the last line end")
        << QByteArray("\xFE\xFF\0a\0\nZ", 7) << QStringList{u"a"_s, u"\uFFFD"_s}
        << TEncoding::Utf16BE;
    // Unlike the two rows above, no whole character precedes the odd byte, and no line is expected
    // to come of it.
    QTest::newRow("utf-16, a lone byte after the mark")
        << QByteArray("\xFF\xFEZ") << QStringList() << TEncoding::Utf16LE;
    // One mark is taken off the front; the second one is decoded as U+FEFF and remains part of the
    // address.
    QTest::newRow("second mark belongs to the entry")
        << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBFx") << QStringList{u"\uFEFFx"_s} << TEncoding::Utf8;
}

void TestAddressHistory::load()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, lines);
    QFETCH(TEncoding, encoding);

    WriteFile(FilePath(), bytes);
    THistory history;
    history.Load(FilePath());
    QCOMPARE(history.Items(), lines);
    QCOMPARE(history.Encoding(), encoding);
    QCOMPARE(ReadFile(FilePath()), bytes); // reading never writes
}

void TestAddressHistory::saveRoundTrip_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("added");
    QTest::addColumn<QByteArray>("after");

    QTest::newRow("utf-8 mark kept, every line ends in CR LF")
        << QByteArray("\xEF\xBB\xBF"
                      "a\nb\rc")
        << u"\u00e9"_s
        << QByteArray("\xEF\xBB\xBF"
                      "a\r\nb\r\nc\r\n\xC3\xA9\r\n");
    QTest::newRow("utf-16 le kept") << QByteArray("\xFF\xFE") + Utf16(u"a\n"_s, true) << u"\u20ac"_s
                                    << QByteArray("\xFF\xFE") + Utf16(u"a\r\n\u20ac\r\n"_s, true);
    QTest::newRow("utf-16 be kept") << QByteArray("\xFE\xFF") + Utf16(u"a"_s, false) << u"b"_s
                                    << QByteArray("\xFE\xFF") + Utf16(u"a\r\nb\r\n"_s, false);
    QTest::newRow("no mark stays without mark")
        << QByteArray("a\r\n") << u"\u00e9"_s << QByteArray("a\r\n\xC3\xA9\r\n");
    // Latin-1 maps every byte to the character of the same number, so 0x80, 0x81 and 0xFF come
    // back unchanged even though they are no ordinary letters.
    QTest::newRow("legacy code page kept byte for byte")
        << QByteArray("caf\xE9\r\n\x80\x81\xFF\r\n") << u"b"_s
        << QByteArray("caf\xE9\r\n\x80\x81\xFF\r\nb\r\n");
    // ü is U+00FC and fits into the single byte 0xFC. The euro sign has no place in Latin-1 and is
    // written as a question mark; the file keeps its encoding rather than changing it for one new
    // address.
    QTest::newRow("unrepresentable becomes the replacement character")
        << QByteArray("caf\xE9\r\n") << u"https://\u00fc\u20ac/"_s
        << QByteArray("caf\xE9\r\nhttps://\xFC?/\r\n");
    QTest::newRow("every line ended by CR LF: kept byte for byte")
        << QByteArray("https://caf\xC3\xA9/\r\n\r\n \r\n") << u"x"_s
        << QByteArray("https://caf\xC3\xA9/\r\n\r\n \r\nx\r\n");
    // 0xC3 needs a continuation byte, and the bracket is none. The mark has already settled the
    // encoding, so there is no falling back to Latin-1: the byte is read as U+FFFD and saved as EF
    // BF BD.
    QTest::newRow("invalid utf-8 after a mark is written as it was read")
        << QByteArray("\xEF\xBB\xBF"
                      "a\xC3(\r\n")
        << u"b"_s
        << QByteArray("\xEF\xBB\xBF"
                      "a\xEF\xBF\xBD(\r\nb\r\n");
    QTest::newRow("no file read: system encoding, no mark")
        << QByteArray() << u"https://\u00e9/"_s << QByteArray("https://\xC3\xA9/\r\n");
}

void TestAddressHistory::saveRoundTrip()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, added);
    QFETCH(QByteArray, after);

    THistory history;
    // Empty bytes stand for no file at all, not for an empty one: nothing is written or loaded,
    // and the save has to create the history itself.
    if (!before.isEmpty()) {
        WriteFile(FilePath(), before);
        history.Load(FilePath());
    }
    history.Add(added);
    history.Save(FilePath());
    QCOMPARE(ReadFile(FilePath()), after);

    THistory reread;
    reread.Load(FilePath());
    QCOMPARE(reread.Items().size(), history.Items().size());
    QCOMPARE(reread.Encoding(), history.Encoding());
    // No temporary file of the save may be left beside the history.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{u"adressen.txt"_s});
}

void TestAddressHistory::find_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("index");

    // Entries 0 and 2 are the same address in different letter case, so a find that ignores case
    // has two candidates and must settle for index 0. Entry 3 has blanks around it, which count as
    // part of the address.
    const QStringList list{u"https://a.example/"_s, u"https://\u00e9t\u00e9.example/"_s,
                           u"https://A.example/"_s, u" https://b.example/ "_s};
    QTest::newRow("exact") << list << u"https://a.example/"_s << 0;
    QTest::newRow("case differs, first match wins") << list << u"HTTPS://A.EXAMPLE/"_s << 0;
    QTest::newRow("non-ascii letters ignore case")
        << list << u"https://\u00c9T\u00c9.example/"_s << 1;
    QTest::newRow("blanks matter") << list << u"https://b.example/"_s << -1;
    QTest::newRow("with its blanks") << list << u" https://B.example/ "_s << 3;
    QTest::newRow("prefix is no match") << list << u"https://a.example"_s << -1;
    QTest::newRow("absent") << list << u"https://c.example/"_s << -1;
    QTest::newRow("empty list") << QStringList() << u"x"_s << -1;
    // Letters that fold to plain ASCII ones: the sign for kelvin to k, the long s to s.
    const QStringList plain{u"https://pka.example/"_s, u"https://kasse.example/"_s};
    QTest::newRow("kelvin sign") << plain << u"https://p\u212Aa.example/"_s << 0;
    QTest::newRow("long s") << plain << u"https://ka\u017F\u017Fe.example/"_s << 1;
    QTest::newRow("accent matters") << plain << u"https://k\u00e4sse.example/"_s << -1;
    // The Kelvin sign is one character but three bytes in UTF-8, and the k it folds to is one
    // byte. Comparing byte lengths first, or taking a shortcut for plain ASCII addresses, would
    // miss the match.
    const QStringList signs{u"https://p\u212Aa.example/"_s, u"https://\u00e9.example/"_s};
    QTest::newRow("ascii address, folding letter in the entry")
        << signs << u"HTTPS://PKA.EXAMPLE/"_s << 0;
    QTest::newRow("longer in bytes than in characters")
        << signs << u"https://\u00c9.EXAMPLE/"_s << 1;
}

void TestAddressHistory::find()
{
    QFETCH(QStringList, entries);
    QFETCH(QString, address);
    QFETCH(int, index);

    THistory added;
    for (const QString &entry : entries)
        added.Add(entry);
    QCOMPARE(added.IndexOf(address), index);

    // Read from a file, in every encoding that holds the entries.
    for (const TEncoding encoding : {TEncoding::System, TEncoding::Utf8, TEncoding::Utf16LE,
                                     TEncoding::Utf16BE, TEncoding::Latin1}) {
        // An encoding that cannot hold the entries is passed over, as Latin-1 is for the Kelvin
        // sign: decoding what was encoded does not give the same lines back.
        const QByteArray bytes = EncodeLines(entries, encoding);
        if (Decode(bytes).lines != entries)
            continue;
        WriteFile(FilePath(), bytes);
        THistory read;
        read.Load(FilePath());
        // Latin-1 without a mark is recognised by bytes that are not valid UTF-8. The entries of
        // the pka and kasse rows are plain ASCII and the same in both, so they come back as
        // System.
        QCOMPARE(read.Encoding(), encoding == TEncoding::Latin1 && bytes.isValidUtf8()
                                      ? TEncoding::System
                                      : encoding);
        QCOMPARE(read.IndexOf(address), index);
    }
}

void TestAddressHistory::modelIsTheList()
{
    WriteFile(FilePath(), "a\r\nb\r\n");
    THistory history;
    // The spies are connected before the load, which has to arrive as exactly one reset, while an
    // added address has to be a single inserted row. Argument 1 of rowsInserted is the first new
    // row: 2, after a and b.
    QSignalSpy reset(&history.list, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&history.list, &QAbstractItemModel::rowsInserted);
    history.Load(FilePath());
    QCOMPARE(reset.count(), 1);
    QCOMPARE(history.rowCount(), 2);
    history.Add(u"c"_s);
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(inserted.at(0).at(1).toInt(), 2);
    QCOMPARE(history.list.data(history.list.index(2)).toString(), u"c"_s);
    // An editable QComboBox reads its items through EditRole, so that role has to give the address
    // as well as the default one does.
    QCOMPARE(history.list.data(history.list.index(0), Qt::EditRole).toString(), u"a"_s);
}

void TestAddressHistory::existenceFollowsLinks()
{
    const QString target = m_dir->filePath(u"target.txt"_s);
    // The target does not exist yet. The link itself does, but a history counts as existing only
    // once the link leads to something.
    QVERIFY(QFile::link(target, FilePath()));
    QVERIFY(!THistoryStore::Exists(FilePath())); // dangling
    WriteFile(target, "x\r\n");
    QVERIFY(THistoryStore::Exists(FilePath()));
}

void TestAddressHistory::saveReplacesLinkTarget()
{
    const QString target = m_dir->filePath(u"kept/history.txt"_s);
    QVERIFY(QDir(m_dir->path()).mkdir(u"kept"_s));
    WriteFile(target, "a\r\n");
    QVERIFY(QFile::link(target, FilePath()));

    THistory history;
    history.Load(FilePath());
    history.Add(u"b"_s);
    history.Save(FilePath());

    // Writing a new file and renaming it over the path of the link would replace the link and
    // leave the target with its old lines. The link must still be there and lead to the same
    // target, which has the new content.
    QCOMPARE(QFileInfo(FilePath()).symLinkTarget(), target);
    QCOMPARE(ReadFile(target), QByteArray("a\r\nb\r\n"));
}

void TestAddressHistory::linksInSharedFolders_data()
{
    QTest::addColumn<int>("folderMode");
    QTest::addColumn<bool>("folderOfOther"); // the folder belongs to the other user
    QTest::addColumn<bool>("linkOfOther");   // the link does
    QTest::addColumn<bool>("dangling");
    QTest::addColumn<bool>("followed");

    // 01777 is a folder that all may write to, with the sticky bit, like /tmp. There a link is
    // followed if it belongs to us or to the folder's owner; without the sticky bit, or where only
    // we may write, its owner does not matter. Linux applies the same rule to itself when
    // protected_symlinks is on.
    QTest::newRow("another user's link in a shared folder")
        << 01777 << false << true << false << false;
    QTest::newRow("another user's dangling link in a shared folder: nothing made")
        << 01777 << false << true << true << false;
    QTest::newRow("our link in a shared folder") << 01777 << false << false << false << true;
    QTest::newRow("our dangling link in a shared folder: its target made")
        << 01777 << false << false << true << true;
    QTest::newRow("the link of the shared folder's owner")
        << 01777 << true << true << false << true;
    QTest::newRow("another user's link where only we may write")
        << 0755 << false << true << false << true;
    QTest::newRow("another user's link where all may write, not sticky")
        << 0777 << false << true << false << true;
}

void TestAddressHistory::linksInSharedFolders()
{
    QFETCH(int, folderMode);
    QFETCH(bool, folderOfOther);
    QFETCH(bool, linkOfOther);
    QFETCH(bool, dangling);
    QFETCH(bool, followed);
    const auto other = OtherUser();
    if (!other)
        QSKIP("needs root and the user nobody: gives a link to another user");

    const QString folder = m_dir->filePath(u"shared"_s);
    QVERIFY(QDir().mkdir(folder));
    // Set separately because the mode given when a folder is made is cut by the umask. The owner
    // is changed after that, and -1 leaves the group as it is.
    QCOMPARE(chmod(NativePath(folder).constData(), mode_t(folderMode)), 0);
    if (folderOfOther)
        QCOMPARE(chown(NativePath(folder).constData(), other->uid, gid_t(-1)), 0);
    const QString target = m_dir->filePath(u"ours.txt"_s);
    if (!dangling)
        WriteFile(target, "https://mine/\r\n");
    const QString link = folder + u"/adressen.txt"_s;
    QVERIFY(QFile::link(target, link));
    // lchown changes the owner of the link itself; chown would follow it and give away the target.
    if (linkOfOther)
        QCOMPARE(lchown(NativePath(link).constData(), other->uid, gid_t(-1)), 0);

    // Not followed, it is a history that cannot be read: the window tries to load it, fails,
    // and never replaces it.
    QCOMPARE(THistoryStore::Exists(link), !followed || !dangling);
    THistory history;
    // Does what the window does at its start: a history that does not exist is not loaded. A
    // dangling link of our own therefore causes no failure and its target is made by the save,
    // while a refused link counts as existing and fails in Load.
    const QString loadFailure = FailureOf([&] {
        if (THistoryStore::Exists(link))
            history.Load(link);
    });
    history.Add(u"https://new/"_s);
    const QString saveFailure = FailureOf([&] { history.Save(link); });
    const QString refused = u"Cannot open file \"" + link +
                            u"\": it is a symbolic link another user made in a folder "
                            u"everyone may write to";
    QCOMPARE(loadFailure, followed ? QString() : refused);
    // Two different refusals are expected. After the failed load the store remembers that this
    // history could not be read; a store that never loaded has nothing to remember and must notice
    // the link during the save.
    if (!followed) {
        QVERIFY2(saveFailure.startsWith(u"The history file \"" + link + u"\" could not be read"),
                 qPrintable(saveFailure));
        // Nor by a save without a load first.
        THistory fresh;
        fresh.Add(u"https://new/"_s);
        QCOMPARE(FailureOf([&] { fresh.Save(link); }), refused);
    } else {
        QCOMPARE(saveFailure, QString());
    }

    const QByteArray mine = dangling ? QByteArray() : QByteArray("https://mine/\r\n");
    QCOMPARE(ReadFile(target), followed ? mine + "https://new/\r\n" : mine);
    QCOMPARE(QFileInfo::exists(target), followed || !dangling);
    QVERIFY(QFileInfo(link).isSymLink());
    // QDir::System is needed to have a dangling link listed at all. Nothing but the link may be in
    // the shared folder, so no temporary file was left there either.
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                    QDir::NoDotAndDotDot),
             QStringList{u"adressen.txt"_s});
}

void TestAddressHistory::readAheadHasTheSameOutcome_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("long file") << u"file"_s;
    QTest::newRow("legacy code page") << u"legacy"_s;
    QTest::newRow("folder") << u"folder"_s;
    QTest::newRow("pipe") << u"pipe"_s;
    QTest::newRow("another file was read ahead") << u"other"_s;
}

// Read ahead or read when asked: the same list, the same encoding, the same failure, and a
// history that failed either way is never replaced.
void TestAddressHistory::readAheadHasTheSameOutcome()
{
    QFETCH(QString, kind);
    // The legacy kind starts from plain ASCII and gets its one 0xE9 at the very end, so the
    // encoding is not known until the whole file has been read, ahead or not.
    const auto [lines, bytes] = LongFile(kind == u"legacy");
    if (kind == u"folder")
        QVERIFY(QDir(m_dir->path()).mkdir(u"adressen.txt"_s));
    else if (kind == u"pipe")
        QCOMPARE(mkfifo(NativePath(FilePath()).constData(), 0600), 0);
    else
        WriteFile(FilePath(), kind == u"legacy" ? bytes + "caf\xE9\r\n" : bytes);
    const QString other = m_dir->filePath(u"other.txt"_s);
    WriteFile(other, "https://other.example/\r\n");

    THistory asked;
    const QString askedFailure = FailureOf([&] { asked.Load(FilePath()); });
    THistory ahead;
    // For the last kind the wrong file is read ahead on purpose. Read is then asked for FilePath,
    // and what was prepared for the other path must not be handed out.
    THistoryStart start(kind == u"other" ? other : FilePath());
    const QString aheadFailure =
        FailureOf([&] { ahead.list.Replace(start.Read(ahead.store, FilePath())); });

    QCOMPARE(aheadFailure, askedFailure);
    QCOMPARE(ahead.Items(), asked.Items());
    QCOMPARE(ahead.Encoding(), asked.Encoding());
    if (kind == u"file" || kind == u"other")
        QCOMPARE(ahead.Items(), lines);
    // A failure that came from reading ahead has to be remembered by the store just like one from
    // Load, so the save is refused exactly where the direct load had failed.
    ahead.Add(u"https://added.example/"_s);
    const QString saveFailure = FailureOf([&] { ahead.Save(FilePath()); });
    QCOMPARE(saveFailure.isEmpty(), askedFailure.isEmpty());
}

// What was read ahead is not taken where the file changed in a way the history knows of.
void TestAddressHistory::readAheadIsNeverStale()
{
    // Not there when read ahead, there when asked for: another copy made it meanwhile.
    THistory early;
    // Reading ahead starts before there is a file. Depending on timing it finds nothing or the
    // finished file; the rename makes sure that it cannot see a half-written one.
    THistoryStart earlyStart(FilePath());
    // Whole at once, as a save makes it: the reader may be looking at any moment.
    WriteFile(FilePath() + u".new", "https://a/\r\n");
    QVERIFY(QFile::rename(FilePath() + u".new", FilePath()));
    early.list.Replace(earlyStart.Read(early.store, FilePath()));
    QCOMPARE(early.Items(), QStringList{u"https://a/"_s});
    early.Add(u"https://b/"_s);
    early.Save(FilePath()); // not taken for a history that could not be read
    QCOMPARE(ReadFile(FilePath()), QByteArray("https://a/\r\nhttps://b/\r\n"));

    // Read ahead, then saved: a load reads what the save wrote.
    THistory saving;
    THistoryStart savingStart(FilePath());
    saving.Add(u"https://c/"_s);
    // This history never loaded the file, so the save merges its one address behind the two that
    // are there. What savingStart read ahead before is now out of date, and the Read further down
    // must return all three lines.
    savingStart.Save(saving.store, FilePath(), saving.list.Lines(),
                     [&](THistoryLines saved) { saving.list.Replace(saved); });
    savingStart.Finish();
    saving.list.Replace(savingStart.Read(saving.store, FilePath()));
    QCOMPARE(saving.Items(), (QStringList{u"https://a/"_s, u"https://b/"_s, u"https://c/"_s}));
}

// As a save that waits: the same bytes and the merged list, given once. Finish waits for it.
void TestAddressHistory::saveInBackground()
{
    WriteFile(FilePath(), "https://a/\r\n");
    THistory history;
    THistoryStart start(FilePath());
    history.list.Replace(start.Read(history.store, FilePath()));
    // Changed after the load. The expected result has the lines of the file first, in their order,
    // and then the address of ours that it lacks.
    WriteFile(FilePath(), "https://a/\r\nhttps://other/\r\n"); // another copy's save
    history.Add(u"https://b/"_s);
    int followed = 0;
    const auto follow = [&](THistoryLines saved) {
        history.list.Replace(std::move(saved));
        ++followed;
    };
    start.Save(history.store, FilePath(), history.list.Lines(), follow);
    // The merged list is handed over through the event loop, so the test has to let events run
    // until follow has been called.
    QTRY_COMPARE(followed, 1);
    QCOMPARE(ReadFile(FilePath()), QByteArray("https://a/\r\nhttps://other/\r\nhttps://b/\r\n"));
    QCOMPARE(history.Items(), (QStringList{u"https://a/"_s, u"https://other/"_s, u"https://b/"_s}));

    // Used again at once: waited for, and it follows only once.
    history.Add(u"https://c/"_s);
    start.Save(history.store, FilePath(), history.list.Lines(), follow);
    // No events are processed here: Finish waits for the thread and calls follow itself. The order
    // matters for the next line, since an address added before the merged list arrived would be
    // lost when it replaces the list.
    start.Finish();
    history.Add(u"https://d/"_s);
    QCOMPARE(followed, 2);
    history.Save(FilePath());
    // The thread has ended, its call to follow is waiting: it comes to nothing now.
    QCoreApplication::processEvents();
    QCOMPARE(followed, 2);
    QCOMPARE(ReadFile(FilePath()), QByteArray("https://a/\r\nhttps://other/\r\nhttps://b/\r\n"
                                              "https://c/\r\nhttps://d/\r\n"));

    // Gone before the save ends: the file is written whole all the same.
    {
        THistory leaving;
        leaving.Load(FilePath());
        leaving.Add(u"https://e/"_s);
        // Declared after the history, so it is destroyed first and the store outlives the save
        // that is using it. Leaving the block has to wait for the file to be complete, but follow
        // is not called any more: the count stays at 2.
        THistoryStart leavingStart(FilePath());
        leavingStart.Save(leaving.store, FilePath(), leaving.list.Lines(),
                          [&](THistoryLines) { ++followed; });
    }
    QCOMPARE(followed, 2);
    QVERIFY(ReadFile(FilePath()).endsWith("https://d/\r\nhttps://e/\r\n"));
}

// Nobody is told, nothing follows, the list keeps what was added.
void TestAddressHistory::failedSaveInBackground()
{
    QVERIFY(QDir(m_dir->path()).mkdir(u"adressen.txt"_s));
    THistory history;
    history.Add(u"https://a/"_s);
    bool followed = false;
    THistoryStart start(FilePath());
    // The folder in place of the file makes the save fail in the background. If follow ran all the
    // same, it could replace the list and drop the address; both addresses must still be there
    // after the waiting events have been processed.
    start.Save(history.store, FilePath(), history.list.Lines(),
               [&](THistoryLines) { followed = true; });
    start.Finish(); // waits for the failed save and does not throw
    history.Add(u"https://b/"_s);
    QCoreApplication::processEvents(); // the thread's call to follow, waiting since it ended
    QVERIFY(!followed);
    QCOMPARE(history.Items(), (QStringList{u"https://a/"_s, u"https://b/"_s}));
    QVERIFY(QFileInfo(FilePath()).isDir());
}

void TestAddressHistory::notAFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QString>("reason");

    // With a folder there the window starts as with no history, so the start page opens.
    QTest::newRow("folder") << u"folder"_s << false << u"it is a folder"_s;
    QTest::newRow("pipe") << u"pipe"_s << true << u"not a regular file"_s;
    QTest::newRow("link to a device") << u"device"_s << true << u"not a regular file"_s;
}

void TestAddressHistory::notAFile()
{
    QFETCH(QString, kind);
    QFETCH(bool, exists);
    QFETCH(QString, reason);

    if (kind == u"folder")
        QVERIFY(QDir(m_dir->path()).mkdir(u"adressen.txt"_s));
    else if (kind == u"pipe")
        QCOMPARE(mkfifo(NativePath(FilePath()).constData(), 0600), 0);
    else {
        // A null device of our own: a faulty save replaces it, not the system's.
        if (geteuid() != 0)
            QSKIP("needs root: makes a device");
        const QString device = m_dir->filePath(u"null"_s);
        // Major 1, minor 3 is the null device on Linux. Behind a link named like the history, it
        // must be refused as no regular file.
        QCOMPARE(mknod(NativePath(device).constData(), S_IFCHR | 0600, makedev(1, 3)), 0);
        QVERIFY(QFile::link(device, FilePath()));
    }
    const struct stat before = StatusOf(FilePath());
    // For the folder and the pipe there is no such device, so this is all zeros both before and
    // after, and the comparison at the end holds without a special case.
    const struct stat device = StatusOf(m_dir->filePath(u"null"_s));

    QCOMPARE(THistoryStore::Exists(FilePath()), exists);
    THistory history;
    const QString loadFailure = FailureOf([&] { history.Load(FilePath()); });
    QCOMPARE(loadFailure, u"Cannot open file \"" + FilePath() + u"\": " + reason);
    QCOMPARE(history.rowCount(), 0);

    // Never saved over either, whether or not it was read first.
    THistory fresh;
    fresh.Add(u"a"_s);
    const QString saveFailure = FailureOf([&] { fresh.Save(FilePath()); });
    // The reason is the same as for the load, but the message speaks of creating: this store read
    // nothing before, so the save itself has to look at what is in the way. The unchanged inode
    // then shows that nothing was renamed over it.
    QCOMPARE(saveFailure, u"Cannot create file \"" + FilePath() + u"\": " + reason);
    const struct stat after = StatusOf(FilePath());
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(after.st_mode, before.st_mode);
    QCOMPARE(StatusOf(m_dir->filePath(u"null"_s)).st_mode, device.st_mode);
}

void TestAddressHistory::unreadableHistoryIsNeverReplaced()
{
    // A folder where the file should be exists but cannot be read.
    QVERIFY(QDir(m_dir->path()).mkdir(u"adressen.txt"_s));
    // The store has to remember the failure by path. The file that takes the folder's place is
    // perfectly readable, yet saving a list that never had its lines could lose them.
    THistory history;
    QVERIFY(!FailureOf([&] { history.Load(FilePath()); }).isEmpty());
    QVERIFY(QDir(m_dir->path()).rmdir(u"adressen.txt"_s));
    WriteFile(FilePath(), "precious\r\n"); // now readable again, but not read by this run

    history.Add(u"a"_s);
    const QString failure = FailureOf([&] { history.Save(FilePath()); });
    QCOMPARE(failure, u"The history file \"" + FilePath() +
                          u"\" could not be read at start and was left untouched.");
    QCOMPARE(ReadFile(FilePath()), QByteArray("precious\r\n"));
    QCOMPARE(history.Items(), QStringList{u"a"_s}); // the entry stays in the list

    // Another file is not affected by the rule.
    const QString other = m_dir->filePath(u"other.txt"_s);
    history.Save(other);
    QCOMPARE(ReadFile(other), QByteArray("a\r\n"));
}

void TestAddressHistory::modeKept_data()
{
    QTest::addColumn<int>("mode"); // of the history before the save; -1: none yet
    QTest::addColumn<int>("mask");
    QTest::addColumn<bool>("otherGroup"); // the history belongs to a group not ours
    QTest::addColumn<int>("expected");

    // An existing history keeps its mode whatever the umask says, so 0644 survives a umask of 077.
    // A new one gets 0666 without the bits of the umask: 022 leaves 0644 and 027 leaves 0640.
    QTest::newRow("private") << 0600 << 022 << false << 0600;
    QTest::newRow("group may read") << 0640 << 022 << false << 0640;
    QTest::newRow("everyone may read, whatever the umask") << 0644 << 077 << false << 0644;
    QTest::newRow("group may write, group kept") << 0660 << 022 << true << 0660;
    QTest::newRow("new file, umask 022") << -1 << 022 << false << 0644;
    QTest::newRow("new file, umask 027") << -1 << 027 << false << 0640;
}

void TestAddressHistory::modeKept()
{
    QFETCH(int, mode);
    QFETCH(int, mask);
    QFETCH(bool, otherGroup);
    QFETCH(int, expected);
    const auto other = OtherUser();
    if (otherGroup && !other)
        QSKIP("needs root and the group nogroup: gives the history another group");

    // The umask belongs to the whole process. The guard puts it back even when a comparison fails
    // and returns early, or the tests after this one would create their files with it.
    const mode_t previousMask = umask(mode_t(mask));
    const auto restore = qScopeGuard([&] { umask(previousMask); });
    THistory history;
    if (mode >= 0) {
        WriteFile(FilePath(), "https://a/\r\n");
        // Set after writing, because the mode of a newly created file is cut by the umask.
        QCOMPARE(chmod(NativePath(FilePath()).constData(), mode_t(mode)), 0);
        if (otherGroup)
            QCOMPARE(chown(NativePath(FilePath()).constData(), uid_t(-1), other->gid), 0);
        history.Load(FilePath());
    }
    // Taken before the save, which may put a new file in place of the old one; that file would
    // otherwise have the group of the process. Without a history yet, this is zero and is not
    // compared.
    const gid_t group = StatusOf(FilePath()).st_gid;
    history.Add(u"https://b/"_s);
    history.Save(FilePath());

    const struct stat saved = StatusOf(FilePath());
    QCOMPARE(int(saved.st_mode & 07777), expected);
    if (mode >= 0)
        QCOMPARE(saved.st_gid, group);
    QCOMPARE(ReadFile(FilePath()),
             mode >= 0 ? QByteArray("https://a/\r\nhttps://b/\r\n") : QByteArray("https://b/\r\n"));
}

void TestAddressHistory::saveAsAnotherUser_data()
{
    QTest::addColumn<bool>("fileOfOther"); // else root's
    QTest::addColumn<bool>("groupOfOther");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("saved");

    // The folder belongs to the user in every row, so a rename over the history would succeed
    // whatever its own mode says. The save has to respect the file's permissions by itself.
    QTest::newRow("the user's own file, read-only: kept") << true << true << 0444 << false;
    QTest::newRow("another user's file the user may read: kept") << false << false << 0644 << false;
    QTest::newRow("the user's file: saved, mode kept") << true << true << 0640 << true;
    // An ordinary user cannot give a file to a group they are not in, so the group cannot be kept.
    // The file is saved with the user's own group, and the mode stays 0660.
    QTest::newRow("in a group the user is not in: saved with the user's group, mode kept")
        << true << false << 0660 << true;
    // Its mode would have been the merged history's, which would have sat there readable by
    // all until the save failed or took its place.
    QTest::newRow("another user's file all may write: not written to")
        << false << false << 0666 << false;
}

void TestAddressHistory::saveAsAnotherUser()
{
    QFETCH(bool, fileOfOther);
    QFETCH(bool, groupOfOther);
    QFETCH(int, mode);
    QFETCH(bool, saved);
    // Root may write anything: the fault shows only for an ordinary user.
    const QString setpriv = QStandardPaths::findExecutable(u"setpriv"_s);
    const auto other = OtherUser();
    if (setpriv.isEmpty() || !other)
        QSKIP("needs root, setpriv and the user nobody: saves as an ordinary user");

    // A folder the user may write, in one the user may pass through, and a copy of this
    // program there for the user to run.
    QCOMPARE(chmod(NativePath(m_dir->path()).constData(), 0711), 0);
    const QString program = m_dir->filePath(u"tst_addresshistory"_s);
    QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), program));
    QCOMPARE(chmod(NativePath(program).constData(), 0755), 0);
    const QString home = m_dir->filePath(u"home"_s);
    QVERIFY(QDir().mkdir(home));
    QCOMPARE(chown(NativePath(home).constData(), other->uid, other->gid), 0);
    const QString path = home + u"/adressen.txt"_s;
    const QByteArray before = "https://a/\r\n";
    WriteFile(path, before);
    QCOMPARE(chown(NativePath(path).constData(), fileOfOther ? other->uid : 0,
                   groupOfOther ? other->gid : 0),
             0);
    QCOMPARE(chmod(NativePath(path).constData(), mode_t(mode)), 0);

    QProcess child;
    child.setWorkingDirectory(home);
    // setpriv changes user and group before it runs the program. Without --clear-groups the child
    // would keep root's supplementary groups and might reach files that an ordinary user cannot.
    child.start(setpriv, {u"--reuid=nobody"_s, u"--regid=nogroup"_s, u"--clear-groups"_s, program,
                          QString::fromLatin1(SaveAsChildArgument), path});
    QVERIFY2(child.waitForFinished(), qPrintable(child.errorString()));
    const QString message = QString::fromUtf8(child.readAllStandardOutput());
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == (saved ? 0 : 1),
             qPrintable(message + QString::fromLocal8Bit(child.readAllStandardError())));

    const struct stat after = StatusOf(path);
    QCOMPARE(int(after.st_mode & 07777), mode);
    if (saved) {
        QCOMPARE(ReadFile(path), before + ChildAddress.toLatin1() + "\r\n");
        QCOMPARE(after.st_uid, other->uid);
        QCOMPARE(after.st_gid, other->gid);
    } else {
        // The child's whole output must be this message, with the system's text for EACCES. The
        // file keeps its bytes, owner and group, so it was neither written to nor replaced.
        QCOMPARE(message, u"Cannot open file \"" + path + u"\": " + qt_error_string(EACCES));
        QCOMPARE(ReadFile(path), before);
        QCOMPARE(after.st_uid, fileOfOther ? other->uid : 0);
        QCOMPARE(after.st_gid, groupOfOther ? other->gid : 0);
    }
    QCOMPARE(QDir(home).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{u"adressen.txt"_s});
}

void TestAddressHistory::twoCopiesInOneFolder_data()
{
    // Steps: "A loads"; "A saves X", as the window does for a new address (X*n stands for
    // n addresses, added one after the other, then one save); "file ENCODING LINE..." for
    // the file as written by hand or by an older program.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<TEncoding>("encoding");

    QTest::newRow("each saves in turn: nothing lost, in the order saved")
        << QStringList{u"file system https://base/"_s,
                       u"A loads"_s,
                       u"B loads"_s,
                       u"A saves https://a1/"_s,
                       u"B saves https://b1/"_s,
                       u"A saves https://a2/"_s,
                       u"B saves https://b2/"_s}
        << QStringList{u"https://base/"_s, u"https://a1/"_s, u"https://b1/"_s, u"https://a2/"_s,
                       u"https://b2/"_s}
        << TEncoding::System;
    QTest::newRow("no file at first: the first save writes its own")
        << QStringList{u"A saves https://a/"_s, u"B saves https://b/"_s}
        << QStringList{u"https://a/"_s, u"https://b/"_s} << TEncoding::System;
    // The letter case differs, so the find sees the same address. The spelling already in the file
    // stays, and nothing is added.
    QTest::newRow("the other's address in other letter case is not added again")
        << QStringList{u"file system https://base/"_s, u"A loads"_s, u"B loads"_s,
                       u"A saves https://Example.com/"_s, u"B saves https://example.COM/"_s}
        << QStringList{u"https://base/"_s, u"https://Example.com/"_s} << TEncoding::System;
    // B never loads, but its save finds a UTF-16 file and has to write UTF-16 again instead of the
    // system encoding it would use for a new one.
    QTest::newRow("the file keeps its encoding, whoever saves")
        << QStringList{u"file utf16le https://base/"_s, u"A loads"_s, u"B saves https://b/"_s,
                       u"A saves https://a/"_s}
        << QStringList{u"https://base/"_s, u"https://b/"_s, u"https://a/"_s} << TEncoding::Utf16LE;
    // A knows a and b in that order and in UTF-8. The file since turned them round, gained
    // duplicates and lost its mark; all of that wins, and only c, which the file lacks, goes to
    // the end.
    QTest::newRow("lines changed by hand stay as they are, in their order")
        << QStringList{u"file utf8 https://a/ https://b/"_s, u"A loads"_s,
                       u"file system https://b/ https://a/ HTTPS://A/ https://b/"_s,
                       u"A saves https://c/"_s}
        << QStringList{u"https://b/"_s, u"https://a/"_s, u"HTTPS://A/"_s, u"https://b/"_s,
                       u"https://c/"_s}
        << TEncoding::System;
    // The Kelvin sign is a capital k to the find.
    QTest::newRow("many addresses of each, letters that fold alike")
        << QStringList{u"file system https://base/"_s,
                       u"A loads"_s,
                       u"B loads"_s,
                       u"A saves https://k.example/*40"_s,
                       u"B saves https://\u212A.EXAMPLE/*20"_s,
                       u"B saves https://b.example/*30"_s}
        << Expand({u"https://base/"_s, u"https://k.example/*40"_s, u"https://b.example/*30"_s})
        << TEncoding::System;
}

void TestAddressHistory::twoCopiesInOneFolder()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, lines);
    QFETCH(TEncoding, encoding);

    THistory a;
    THistory b;
    for (const QString &step : steps) {
        // The first word names the copy or says file, the second is the action or the encoding,
        // and the rest are addresses. Blanks separate them, so an address in a step cannot contain
        // one.
        const QStringList words = step.split(u' ');
        if (words.first() == u"file") {
            const QMap<QString, TEncoding> encodings{{u"system"_s, TEncoding::System},
                                                     {u"utf8"_s, TEncoding::Utf8},
                                                     {u"utf16le"_s, TEncoding::Utf16LE}};
            WriteFile(FilePath(), EncodeLines(words.mid(2), encodings[words.at(1)]));
            continue;
        }
        THistory &copy = words.first() == u"A" ? a : b;
        if (words.at(1) == u"loads") {
            copy.Load(FilePath());
            continue;
        }
        // The last row adds up to 1 + 40 + 30 = 71 lines: the 20 addresses with the Kelvin sign
        // fold to the first 20 of the 40 that A saved, so they add nothing.
        for (const QString &address : Expand({words.at(2)}))
            copy.Add(address);
        copy.Save(FilePath());
        // The list is what was saved: the box offers the other copy's addresses too.
        const TDecoded saved = Decode(ReadFile(FilePath()));
        QCOMPARE(copy.Items(), saved.lines);
        QCOMPARE(copy.Encoding(), saved.encoding);
    }
    const TDecoded saved = Decode(ReadFile(FilePath()));
    QCOMPARE(saved.lines, lines);
    QCOMPARE(saved.encoding, encoding);
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{u"adressen.txt"_s});
}

// Another program changed the file since it was read, in place: the save keeps what is there.
void TestAddressHistory::saveReadsWhatChanged_data()
{
    QTest::addColumn<QByteArray>("read");
    QTest::addColumn<QByteArray>("changed");
    QTest::addColumn<QByteArray>("saved");

    const QByteArray ab = "https://a/\r\nhttps://b/\r\n";
    QTest::newRow("unchanged") << ab << ab << ab + "https://c/\r\n";
    // The save starts from the file as it is now and appends what our list has beyond it. x stays,
    // b is missing from the file and returns, and c is new. With the size unchanged, the size
    // alone cannot show that the file was edited.
    QTest::newRow("a line edited, same size")
        << ab << QByteArray("https://a/\r\nhttps://x/\r\n")
        << QByteArray("https://a/\r\nhttps://x/\r\nhttps://b/\r\nhttps://c/\r\n");
    // What is left of the cut line is kept as a line of its own and gets an end, so the next
    // address does not run into it.
    QTest::newRow("cut short in a line")
        << ab << QByteArray("https://a/\r\nhttps:/")
        << QByteArray("https://a/\r\nhttps:/\r\nhttps://b/\r\nhttps://c/\r\n");
    QTest::newRow("grown") << ab << ab + "https://x/\r\n" << ab + "https://x/\r\nhttps://c/\r\n";
    QTest::newRow("emptied") << ab << QByteArray() << ab + "https://c/\r\n";
    const QByteArray longRead = LongFile(false).second;
    QByteArray longChanged = longRead;
    longChanged[longChanged.size() - 3] = 'X'; // far past the first piece compared
    QTest::newRow("long, changed near the end")
        << longRead << longChanged
        << EncodeLines(Decode(longChanged).lines + QStringList{u"https://c/"_s}, TEncoding::System);
}

void TestAddressHistory::saveReadsWhatChanged()
{
    QFETCH(QByteArray, read);
    QFETCH(QByteArray, changed);
    QFETCH(QByteArray, saved);

    WriteFile(FilePath(), read);
    THistory history;
    history.Load(FilePath());
    QFile file(FilePath());
    // The same file is emptied and written again, so its inode stays the same, unlike after a save
    // that renames a new file into place.
    QVERIFY(file.open(QIODevice::ReadWrite)); // in place, as an editor may write it
    QVERIFY(file.resize(0));
    QCOMPARE(file.write(changed), changed.size());
    file.close();
    history.Add(u"https://c/"_s);
    history.Save(FilePath());
    QCOMPARE(ReadFile(FilePath()), saved);
    QCOMPARE(history.Items(), Decode(saved).lines);
}

// The list after a save is the merged one, shown anew as one change of the model; the box
// keeps what it holds across it (tst_addressbox).
void TestAddressHistory::mergedListIsShownAnew()
{
    WriteFile(FilePath(), "https://base/\r\n");
    THistory a;
    THistory b;
    a.Load(FilePath());
    b.Load(FilePath());
    a.Add(u"https://a/"_s);
    a.Save(FilePath());

    // Checks the model's own rules at every signal, so a reset with rows that do not match its
    // count is reported while b saves.
    QAbstractItemModelTester tester(&b.list,
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy reset(&b.list, &QAbstractItemModel::modelReset);
    b.Add(u"https://b/"_s);
    b.Save(FilePath());
    QCOMPARE(b.Items(), (QStringList{u"https://base/"_s, u"https://a/"_s, u"https://b/"_s}));
    QCOMPARE(reset.count(), 1);

    // Lines the file has in another order.
    WriteFile(FilePath(), "https://b/\r\nhttps://base/\r\nhttps://a/\r\n");
    // Nothing was added here. The save still has to take over the order found in the file, and
    // that counts as the second reset; the line put in between below makes the third.
    b.Save(FilePath());
    QCOMPARE(b.Items(), (QStringList{u"https://b/"_s, u"https://base/"_s, u"https://a/"_s}));

    // A line put between those of the file read.
    WriteFile(FilePath(), "https://b/\r\nhttps://new/\r\nhttps://base/\r\nhttps://a/\r\n");
    b.Save(FilePath());
    QCOMPARE(b.Items(), (QStringList{u"https://b/"_s, u"https://new/"_s, u"https://base/"_s,
                                     u"https://a/"_s}));
    QCOMPARE(reset.count(), 3);
    QCOMPARE(b.IndexOf(u"https://A/"_s), 3);
}

void TestAddressHistory::lockedByAnotherProgram()
{
    // A save that never ends, or a program that locks the file to stop us: the box must not
    // hang for good. Waits out LockPatience.
    WriteFile(FilePath(), "https://a/\r\n");
    // A flock belongs to the open file and not to the process, so this second handle holds off the
    // store just as another program's would.
    const int handle = open(NativePath(FilePath()).constData(), O_RDONLY | O_CLOEXEC);
    QVERIFY(handle >= 0);
    const auto closeHandle = qScopeGuard([&] { close(handle); });
    QCOMPARE(flock(handle, LOCK_EX), 0);

    THistory history;
    // Reading is expected to work in spite of the lock; it is the save that must give up in the
    // end.
    history.Load(FilePath());
    history.Add(u"https://b/"_s);
    const QString failure = FailureOf([&] { history.Save(FilePath()); });
    QCOMPARE(failure, u"Cannot save file \"" + FilePath() + u"\": another program keeps it locked");
    QCOMPARE(ReadFile(FilePath()), QByteArray("https://a/\r\n"));

    QCOMPARE(flock(handle, LOCK_UN), 0);
    // The same store can save once the lock is gone. Having run out of patience is not remembered
    // like a history that could not be read.
    history.Save(FilePath());
    QCOMPARE(ReadFile(FilePath()), QByteArray("https://a/\r\nhttps://b/\r\n"));
}

void TestAddressHistory::missingParentFolder()
{
    const QString path = m_dir->filePath(u"missing/adressen.txt"_s);
    THistory history;
    history.Add(u"a"_s);
    const QString failure = FailureOf([&] { history.Save(path); });
    QVERIFY2(failure.startsWith(u"Cannot create file \"" + path + u"\": "), qPrintable(failure));
    // The message has to go on after the colon, but with what is left open, since that text comes
    // from the system.
    QVERIFY(failure.size() > (u"Cannot create file \"" + path + u"\": ").size()); // a reason
}

void TestAddressHistory::failedWriteKeepsOldFile()
{
#ifdef Q_OS_UNIX
    // A file-size limit makes the write fail part way, as a full disk would, even for root.
    const QByteArray old = "https://old.example/\r\n";
    WriteFile(FilePath(), old);
    THistory history;
    history.Load(FilePath());
    // 200 addresses of 26 to 28 characters with their ends make 5890 bytes, well over the limit of
    // 1024 set below, so the write stops part way.
    for (int i = 0; i < 200; ++i)
        history.Add(u"https://example.com/page/"_s + QString::number(i));

    rlimit saved{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Going over the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets the
    // write fail with an error instead.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    // Lowers the soft limit alone. The hard one stays as it was, so the old value can be put back
    // afterwards.
    limited.rlim_cur = 1024;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const QString failure = FailureOf([&] { history.Save(FilePath()); });
    // Limit and signal are put back before anything is checked, since the test's own output may go
    // to a file as well.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);

    QVERIFY2(failure.startsWith(u"Cannot write file \"" + FilePath() + u"\": "),
             qPrintable(failure));
    QCOMPARE(ReadFile(FilePath()), old);
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files), QStringList{u"adressen.txt"_s});
#else
    QSKIP("needs a file-size limit");
#endif
}

void TestAddressHistory::fullDisk_data()
{
    QTest::addColumn<qint64>("roomLeft");
    QTest::newRow("no room at all") << qint64(0);
    QTest::newRow("room for part of the new file") << qint64(4096); // a short write
}

void TestAddressHistory::fullDisk()
{
#ifdef Q_OS_LINUX
    QFETCH(qint64, roomLeft);
    if (geteuid() != 0)
        QSKIP("needs root: mounts a 64 KiB tmpfs to fill");
    const QString mountPoint = m_dir->filePath(u"small"_s);
    QVERIFY(QDir().mkpath(mountPoint));
    const QByteArray mountPath = QFile::encodeName(mountPoint);
    if (mount("tamberly-test", mountPath.constData(), "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC,
              "size=64k,mode=0700") != 0) {
        QSKIP(qPrintable(u"cannot mount a tmpfs: "_s + QString::fromLocal8Bit(strerror(errno))));
    }
    // Unmounts however the test ends, before the temporary folder is cleared away. If the mount is
    // still busy, it is detached at once and released when its last user is gone.
    const auto unmount = qScopeGuard([&] {
        if (umount(mountPath.constData()) != 0)
            umount2(mountPath.constData(), MNT_DETACH);
    });

    const QString path = mountPoint + u"/adressen.txt"_s;
    THistory history;
    for (int i = 0; i < 200; ++i)
        history.Add(u"https://example.com/page/"_s + QString::number(i));
    history.Save(path);
    const QByteArray old = ReadFile(path);
    QCOMPARE(old.count("\r\n"), 200);

    QFile filler(mountPoint + u"/filler"_s);
    // Unbuffered, so that write itself reports the full disk; with a buffer the loop would learn
    // of it too late.
    QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    const QByteArray page(4096, 'f');
    while (filler.write(page) == page.size()) {
    }
    // Rounds down to whole pages and then gives back roomLeft bytes. A tmpfs hands out whole
    // pages, so 4096 frees exactly one of them on systems with pages of that size.
    QVERIFY(filler.resize(filler.size() / page.size() * page.size() - roomLeft));
    filler.close();

    // 600 more addresses of 30 bytes with their ends come to 18000, and the new file to 23890
    // bytes. The one free page holds only the beginning of that, so the save starts writing and
    // then runs out of room.
    for (int i = 200; i < 800; ++i) // several pages more than are left
        history.Add(u"https://example.com/page/"_s + QString::number(i));
    const QString failure = FailureOf([&] { history.Save(path); });
    QVERIFY2(failure.contains(u"\""_s + path + u"\""_s), qPrintable(failure));
    QVERIFY2(failure.contains(qt_error_string(ENOSPC)), qPrintable(failure));
    QCOMPARE(ReadFile(path), old);
    QCOMPARE(QDir(mountPoint).entryList(QDir::Files | QDir::Hidden),
             (QStringList{u"adressen.txt"_s, u"filler"_s}));
#else
    QSKIP("mounts a tmpfs, which needs Linux");
#endif
}

void TestAddressHistory::leftoversOfKilledSaves_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("age"); // seconds since it was last written
    QTest::addColumn<bool>("removed");
    QTest::addColumn<bool>("ofOther"); // another user's

    // A minute to either side of the limit, so the time the test itself takes cannot move a file
    // across it.
    const qint64 stale = std::chrono::seconds(THistoryStore::LeftoverAge).count() + 60;
    const qint64 fresh = std::chrono::seconds(THistoryStore::LeftoverAge).count() - 60;
    // A leftover is removed if it has the history's exact name, then ".saving-" and exactly six
    // letters or digits, is old enough and belongs to us. Each row that follows breaks one of
    // these conditions and must leave its file alone.
    QTest::newRow("stale leftover") << u"adressen.txt.saving-aB3xYz"_s << stale << true << false;
    QTest::newRow("dash and underscore, which our names never hold")
        << u"adressen.txt.saving-a-3_Yz"_s << stale << false << false;
    QTest::newRow("leftover of a save still running")
        << u"adressen.txt.saving-aB3xYz"_s << fresh << false << false;
    QTest::newRow("just written") << u"adressen.txt.saving-QwErTy"_s << qint64(0) << false << false;
    QTest::newRow("a backup of the user's") << u"adressen.txt.backup"_s << stale << false << false;
    QTest::newRow("five characters") << u"adressen.txt.saving-aB3xY"_s << stale << false << false;
    QTest::newRow("seven characters")
        << u"adressen.txt.saving-aB3xYzW"_s << stale << false << false;
    QTest::newRow("not a name character")
        << u"adressen.txt.saving-aB3.Yz"_s << stale << false << false;
    QTest::newRow("another file's leftover")
        << u"favoritos.txt.saving-aB3xYz"_s << stale << false << false;
    QTest::newRow("longer name") << u"old-adressen.txt.saving-aB3xYz"_s << stale << false << false;
    QTest::newRow("stale leftover of another user")
        << u"adressen.txt.saving-aB3xYz"_s << stale << false << true;
    QTest::newRow("other letter case")
        << u"Adressen.txt.saving-aB3xYz"_s << stale << false << false;
}

void TestAddressHistory::leftoversOfKilledSaves()
{
    QFETCH(QString, name);
    QFETCH(qint64, age);
    QFETCH(bool, removed);
    QFETCH(bool, ofOther);
    const auto other = OtherUser();
    if (ofOther && !other)
        QSKIP("needs root and the user nobody: gives a file to another user");

    const QString leftover = m_dir->filePath(name);
    WriteFile(leftover, "https://example.com/page/0\r\nhttps://exa");
    if (ofOther)
        QCOMPARE(chown(NativePath(leftover).constData(), other->uid, gid_t(-1)), 0);
    QFile file(leftover);
    QVERIFY(file.open(QIODevice::ReadWrite));
    // Set after the content was written, because writing would bring the time back to now.
    QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-age),
                             QFileDevice::FileModificationTime));
    file.close();

    THistory history;
    history.Add(u"a"_s);
    history.Save(FilePath());
    QCOMPARE(QFileInfo::exists(leftover), !removed);
    QCOMPARE(ReadFile(FilePath()), QByteArray("a\r\n"));

    // Through a symbolic link the temporary file sits beside the link's target.
    const QString link = m_dir->filePath(u"link.txt"_s);
    WriteFile(leftover, "x");
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-age),
                             QFileDevice::FileModificationTime));
    file.close();
    QVERIFY(QFile::link(FilePath(), link));
    // The leftover is named after the target, adressen.txt, and not after link.txt. Looking for
    // names that start with the link's own would never find it.
    history.Save(link);
    QCOMPARE(QFileInfo::exists(leftover), !removed);
}

void TestAddressHistory::hostileBytes_data()
{
    QTest::addColumn<QByteArray>("bytes");

    QByteArray random(64 * 1024, Qt::Uninitialized);
    // A fixed seed gives the same bytes on every run, so a failure can be repeated.
    QRandomGenerator generator(20261214);
    for (char &byte : random)
        byte = char(generator.bounded(256));
    QTest::newRow("random bytes") << random;
    QTest::newRow("invalid utf-8 after a mark") << QByteArray("\xEF\xBB\xBF\xC3\x28\xFF\r\n");
    QTest::newRow("odd-length utf-16") << QByteArray("\xFF\xFE"
                                                     "a\0b",
                                                     5);
    // The mark, then the unit D800 without its partner, then a CR. The length is given because the
    // literal contains NUL bytes.
    QTest::newRow("lone surrogate in utf-16") << QByteArray("\xFF\xFE\x00\xD8\r\0", 6);
    QTest::newRow("NUL bytes") << QByteArray("a\0b\r\n\0\0\r\n", 9);
    QTest::newRow("one 1 MB line") << QByteArray(1024 * 1024, 'x');
}

void TestAddressHistory::hostileBytes()
{
    QFETCH(QByteArray, bytes);
    WriteFile(FilePath(), bytes);

    THistory history;
    history.Load(FilePath());
    const QStringList decoded = history.Items();
    history.Add(u"https://added.example/"_s);
    history.Save(FilePath());

    THistory reread;
    reread.Load(FilePath());
    // One line more than was read: however odd the bytes, they must not decode differently once
    // saved, and the new address must not merge with the last of them.
    QCOMPARE(reread.Items().size(), decoded.size() + 1);
    QCOMPARE(reread.Items().mid(0, decoded.size()), decoded);

    // Without a mark, what was read is written back exactly, apart from its line ends.
    if (history.Encoding() == TEncoding::System || history.Encoding() == TEncoding::Latin1) {
        QByteArray expected;
        for (const QString &line : decoded)
            expected += EncodeLines({line}, history.Encoding());
        expected += "https://added.example/\r\n";
        QCOMPARE(ReadFile(FilePath()), expected);
        QByteArray normalised = bytes;
        // CR LF is replaced first, or its CR would turn into a second line feed. In the saved
        // bytes only CR LF is replaced, so a lone CR left there by the save would make the
        // comparison fail.
        normalised.replace("\r\n", "\n").replace('\r', '\n');
        QByteArray savedNormalised = ReadFile(FilePath());
        savedNormalised.replace("\r\n", "\n");
        // A last line without an end gets one from the save, so the expected bytes need it too.
        if (!normalised.isEmpty() && !normalised.endsWith('\n'))
            normalised += '\n';
        QCOMPARE(savedNormalised, normalised + "https://added.example/\n");
    }
}

void TestAddressHistory::hugeFiles()
{
    // 50 MB in 100-byte lines: loads whole, and a save keeps every line.
    QByteArray line(98, 'a');
    line += "\r\n";
    WriteFile(FilePath(), line.repeated(512 * 1024));
    THistory history;
    history.Load(FilePath());
    QCOMPARE(history.rowCount(), 512 * 1024);
    history.Add(u"b"_s);
    history.Save(FilePath());
    // 524288 lines of 100 bytes are 52428800, and the added b with its CR LF makes three more. The
    // lines are all alike, so this also shows that duplicates are not thrown out.
    QCOMPARE(QFileInfo(FilePath()).size(), qint64(512 * 1024) * 100 + 3);
}

void TestAddressHistory::oversizedFileIsUnreadable_data()
{
    QTest::addColumn<qint64>("size"); // -1: the largest the file system allows

    QTest::newRow("a byte over 1 GiB") << (qint64(1) << 30) + 1;
    // Sizes near 2^63 once overflowed the room made for them: read as empty, no error.
    QTest::newRow("2^63 - 1 bytes, or as near as the file system allows") << qint64(-1);
}

void TestAddressHistory::oversizedFileIsUnreadable()
{
    QFETCH(qint64, size);
    // Sparse: no disk space is used.
    const QByteArray path = NativePath(FilePath());
    const int file = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    QVERIFY(file >= 0);
    const auto closeFile = qScopeGuard([&] { ::close(file); });
    if (size >= 0) {
        QCOMPARE(::ftruncate(file, off_t(size)), 0);
    } else {
        size = std::numeric_limits<qint64>::max();
        // Starts at 2^63 - 1 and halves until the file system accepts the size. Any error other
        // than one about the size fails the test, and a result of 2^40 or less would be too small
        // to prove much.
        while (::ftruncate(file, off_t(size)) != 0) {
            QVERIFY2(errno == EFBIG || errno == EINVAL, std::strerror(errno));
            size /= 2;
        }
        QVERIFY2(size > qint64(1) << 40, qPrintable(QString::number(size)));
    }

    THistory history;
    QCOMPARE(FailureOf([&] { history.Load(FilePath()); }),
             u"Cannot read file \""_s + FilePath() + u"\": it is larger than 1 GiB"_s);
    QCOMPARE(history.rowCount(), 0);
    history.Add(u"a"_s);
    // The failed load counts as a history that could not be read, so the save must neither replace
    // nor cut the file; its size is compared afterwards.
    QCOMPARE(FailureOf([&] { history.Save(FilePath()); }),
             u"The history file \""_s + FilePath() +
                 u"\" could not be read at start and was left untouched."_s);
    QCOMPARE(qint64(StatusOf(FilePath()).st_size), size);

    // Nor read by a save to a file that grew that large meanwhile.
    const QString other = m_dir->filePath(u"other.txt"_s);
    WriteFile(other, "x\r\n");
    THistory second;
    second.Load(other);
    second.Add(u"b"_s);
    // The history was read while it was small, so nothing is remembered against it. The save has
    // to read the changed file for its merge, meets the limit there and reports the reading, not
    // the start.
    QCOMPARE(::rename(path.constData(), NativePath(other).constData()), 0);
    QCOMPARE(FailureOf([&] { second.Save(other); }),
             u"Cannot read file \""_s + other + u"\": it is larger than 1 GiB"_s);
    QCOMPARE(qint64(StatusOf(other).st_size), size);
}

int main(int argc, char *argv[])
{
    // Has to come before the test framework sees the arguments, as it would reject this one as
    // unknown. The path is decoded as a file name, the counterpart of how it was passed to the
    // process.
    if (argc == 3 && qstrcmp(argv[1], SaveAsChildArgument) == 0)
        return SaveAsChild(QFile::decodeName(argv[2]));
    QCoreApplication app(argc, argv);
    TestAddressHistory test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_addresshistory.moc"
