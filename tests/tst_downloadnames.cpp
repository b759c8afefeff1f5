// The names and the folder downloads are saved under, and which files can run code: without
// the engine, so these run under the sanitizers too.

#include "unFileNames.h"
#include "unFiles.h"
#include "unRunnableFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using testfiles::ReadFile;
using testfiles::WriteFile;

namespace {

// The length limit counts UTF-8 bytes, not characters: "é" takes 2, "€" takes 3 and "😀" takes 4.
qsizetype Utf8Size(const QString &text)
{
    return text.toUtf8().size();
}

QString Repeated(const QString &part, int times)
{
    return part.repeated(times);
}

// What every name SafeFileName gives must be, whatever it was given. Empty when it is.
QString BrokenRule(const QString &name)
{
    // Has to come first, because front() and back() below need at least one character.
    if (name.isEmpty())
        return u"empty"_s;
    // Seven bytes stay free for a number added later: " (9999)" is a blank, two brackets and four
    // digits. With the 248 bytes used in the rows below, the full limit is 255.
    if (Utf8Size(name) > MaxFileNameBytes - 7)
        return u"no room for \" (n)\": %1 bytes"_s.arg(Utf8Size(name));
    // Half of a surrogate pair has no UTF-8 form and is replaced on the way, so the text that
    // comes back differs from the name.
    if (QString::fromUtf8(name.toUtf8()) != name)
        return u"not valid UTF-16"_s;
    if (name.front() == u'.' || name.front().isSpace())
        return u"leading dot or blank"_s;
    if (name.back() == u'.' || name.back().isSpace())
        return u"trailing dot or blank"_s;
    // Goes through whole code points, so a surrogate pair is judged as the one character it stands
    // for.
    for (const char32_t c : name.toUcs4()) {
        if (QStringView(u"<>:\"/\\|?*").contains(QChar(c)) && c < 0x80)
            return u"forbidden character U+%1"_s.arg(uint(c), 4, 16, QChar(u'0'));
        const QChar::Category category = QChar::category(c);
        if (category == QChar::Other_Control || category == QChar::Other_Format ||
            category == QChar::Other_Surrogate || QChar::isNonCharacter(c))
            return u"control or format character U+%1"_s.arg(uint(c), 4, 16, QChar(u'0'));
        // Blanks such as U+3000 and U+2028 are neither control nor format characters, so the test
        // above lets them through and this one catches them.
        if (QChar::isSpace(c) && c != u' ')
            return u"blank other than a space U+%1"_s.arg(uint(c), 4, 16, QChar(u'0'));
    }
    // Cleaning has to be stable. FreeFileName cleans the name it is given, so a name that has been
    // cleaned before must come through unchanged.
    if (SafeFileName(name) != name)
        return u"not kept as it is when cleaned again: "_s + SafeFileName(name);
    return QString();
}

// An ELF header: a program (type 2) or a position-independent one (3), and an AppImage's
// mark if asked.
QByteArray Elf(char type, bool appImage = false)
{
    QByteArray header(64, '\0');
    // The literal is split after \x7f because a hex escape takes in every hex digit that follows,
    // and the E of ELF is one. Seven bytes replace seven, so the header keeps its length and the
    // offsets below stay right.
    header.replace(0, 7,
                   "\x7f"
                   "ELF\x02\x01\x01");
    if (appImage)
        header.replace(8, 3, "AI\x02");
    header[16] = type;
    header[18] = '\x3e'; // x86-64
    header[20] = '\x01';
    return header + QByteArray(200, '\0');
}

// A whole 1x1 PNG picture.
QByteArray Png()
{
    // Real picture data, so the type can be told from the contents even when the name has no
    // ending.
    return QByteArray::fromBase64(
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwA"
        "ChwGA60e6kgAAAABJRU5ErkJggg==");
}

} // namespace

// The tests take the steps of a download in turn: cleaning the name, numbering it, finding a free
// one, moving the file there, choosing the folder and judging whether the file can run. The tables
// pin down single results. BrokenRule adds the rules that hold for any cleaned name, and the
// random test relies on it alone.
class TestDownloadNames final : public QObject
{
    Q_OBJECT

private slots:
    void safeFileName_data();
    void safeFileName();
    void safeFileNameOfRandomNames();
    void numberedFileName_data();
    void numberedFileName();
    void freeFileName_data();
    void freeFileName();
    void moveToFreeName_data();
    void moveToFreeName();
    void chooseDownloadFolder_data();
    void chooseDownloadFolder();
    void checkRunnable_data();
    void checkRunnable();
};

// Each row gives a proposed name and the exact result. safeFileName() then puts the result through
// BrokenRule as well, so an expected value that itself breaks a rule also fails.
void TestDownloadNames::safeFileName_data()
{
    QTest::addColumn<QString>("proposed");
    QTest::addColumn<QString>("expected");

    QTest::newRow("plain") << u"report.pdf"_s << u"report.pdf"_s;
    QTest::newRow("kept as it is")
        << u"Über 2024 (draft) – v2.tar.gz"_s << u"Über 2024 (draft) – v2.tar.gz"_s;

    // Hidden files.
    QTest::newRow("hidden") << u".bash_aliases"_s << u"bash_aliases"_s;
    QTest::newRow("hidden, dots and blanks first") << u" . ..profile"_s << u"profile"_s;
    // The invisible character has to go before the leading dots are stripped. The other way round,
    // the dot would become the first character after U+200B had been removed.
    QTest::newRow("hidden behind a zero width space") << u"\u200b.bashrc"_s << u"bashrc"_s;
    QTest::newRow("hidden behind a tab") << u"\t.bashrc"_s << u"bashrc"_s;
    // Nothing is left after stripping, so the fixed name "download" is used. The same happens
    // below for names of blanks, of separators and for the empty name.
    QTest::newRow("dot") << u"."_s << u"download"_s;
    QTest::newRow("dot dot") << u".."_s << u"download"_s;
    QTest::newRow("dots") << u"....."_s << u"download"_s;
    QTest::newRow("empty") << QString() << u"download"_s;
    QTest::newRow("blanks") << u" \t \u3000"_s << u"download"_s;
    QTest::newRow("trailing dots and blanks") << u"notes.txt . . "_s << u"notes.txt"_s;

    // Folders.
    QTest::newRow("up and into a folder")
        << u"../../.ssh/authorized_keys"_s << u"authorized_keys"_s;
    QTest::newRow("absolute") << u"/etc/profile.d/evil.sh"_s << u"evil.sh"_s;
    QTest::newRow("windows folders") << u"..\\..\\Startup\\run.bat"_s << u"run.bat"_s;
    // Both slashes separate. From the end, the two ".." parts are passed over, and "b" is the last
    // part with a name in it.
    QTest::newRow("mixed separators ending in dot dot") << u"a\\b/../.."_s << u"b"_s;
    // The part after the last slash is empty, so the one before it is used.
    QTest::newRow("a folder's name") << u"folder/"_s << u"folder"_s;
    QTest::newRow("separators only") << u"/\\/"_s << u"download"_s;

    // Invisible and control characters.
    QTest::newRow("right-to-left override") << u"invoice\u202efdp.exe"_s << u"invoicefdp.exe"_s;
    QTest::newRow("bidi isolates and marks")
        << u"\u2067a\u2069\u200fb\u200e\u061c.txt"_s << u"ab.txt"_s;
    QTest::newRow("zero width and byte-order mark") << u"\ufeffa\u200bb\u2060.txt"_s << u"ab.txt"_s;
    QTest::newRow("soft hyphen") << u"in\u00advoice.pdf"_s << u"invoice.pdf"_s;
    // U+0085 is a control character that also counts as a blank, so it becomes a space. The other
    // three become "_".
    QTest::newRow("controls") << u"a\u0001b\u007fc\u0085d\u009be.txt"_s << u"a_b_c d_e.txt"_s;
    // The carriage return and line feed are a run of two blanks and shrink to one space, which
    // stays in front of ".txt".
    QTest::newRow("line breaks and tabs") << u"a\nb\tc\r\n.txt"_s << u"a b c .txt"_s;
    QTest::newRow("line and paragraph separators") << u"a\u2028b\u2029c"_s << u"a b c"_s;
    // Sixty wide blanks can push ".exe" out of sight in a list of files. The run shrinks to one
    // space, so the real ending stays next to the name.
    QTest::newRow("a run of blanks hides the extension")
        << u"photo.jpg"_s + Repeated(u"\u2003"_s, 60) + u".exe"_s << u"photo.jpg .exe"_s;
    QTest::newRow("no-break and wide spaces") << u"a\u00a0b\u3000c.txt"_s << u"a b c.txt"_s;
    QTest::newRow("lone high surrogate") << u"a"_s + QChar(0xd800) + u"b.txt"_s << u"a_b.txt"_s;
    QTest::newRow("lone low surrogate at the end") << u"a.txt"_s + QChar(0xdc00) << u"a.txt_"_s;
    QTest::newRow("surrogate pair kept") << u"😀 party.png"_s << u"😀 party.png"_s;
    QTest::newRow("noncharacters") << u"a\ufffeb\uffffc"_s << u"a_b_c"_s;

    // What Windows forbids or keeps.
    QTest::newRow("windows characters") << u"a<b>c:d\"e|f?g*h.txt"_s << u"a_b_c_d_e_f_g_h.txt"_s;
    QTest::newRow("markup") << u"<font size=7 color=red>big.txt"_s
                            << u"_font size=7 color=red_big.txt"_s;
    // The slash in "</b>" is a separator, which leaves "b>.txt", and the ">" then becomes "_".
    QTest::newRow("markup with a slash keeps its last part") << u"<b>big</b>.txt"_s << u"b_.txt"_s;
    QTest::newRow("alternate data stream") << u"a.txt:hidden"_s << u"a.txt_hidden"_s;
    // Windows keeps these device names for itself in any letter case and with any ending, so an
    // underscore goes in front. The part before the first dot decides: "Nul.tar.gz" is changed,
    // while "console.txt" is left alone.
    QTest::newRow("CON") << u"CON"_s << u"_CON"_s;
    QTest::newRow("con.txt") << u"con.txt"_s << u"_con.txt"_s;
    QTest::newRow("Nul.tar.gz") << u"Nul.tar.gz"_s << u"_Nul.tar.gz"_s;
    QTest::newRow("prn, aux") << u"prn"_s << u"_prn"_s;
    QTest::newRow("aux.c") << u"aux.c"_s << u"_aux.c"_s;
    QTest::newRow("com1") << u"com1"_s << u"_com1"_s;
    QTest::newRow("LPT9.doc") << u"LPT9.doc"_s << u"_LPT9.doc"_s;
    QTest::newRow("COM superscript one") << u"COM\u00b9.txt"_s << u"_COM\u00b9.txt"_s;
    QTest::newRow("CONIN$") << u"conin$"_s << u"_conin$"_s;
    // The blank before the dot is not counted when the name is held against the device names.
    QTest::newRow("reserved before blanks") << u"con .txt"_s << u"_con .txt"_s;
    // The device names have to be looked for after the dots are stripped, since ".con" and the
    // "nul." of the next row turn into device names only then.
    QTest::newRow("reserved once hidden") << u".con"_s << u"_con"_s;
    QTest::newRow("reserved once its trailing dot goes") << u"nul."_s << u"_nul"_s;
    QTest::newRow("not reserved: console") << u"console.txt"_s << u"console.txt"_s;
    QTest::newRow("not reserved: com0, com10, lpt")
        << u"com0 com10 lpt.txt"_s << u"com0 com10 lpt.txt"_s;

    // Too long: 248 bytes at most, whole characters, the extension kept.
    QTest::newRow("long ASCII") << Repeated(u"a"_s, 300) + u".txt"_s
                                << Repeated(u"a"_s, 244) + u".txt"_s;
    // With no ending to keep, the name itself may use all 248 bytes. In the row above, ".txt"
    // takes 4 and leaves 244.
    QTest::newRow("long ASCII without extension") << Repeated(u"a"_s, 300) << Repeated(u"a"_s, 248);
    // 122 x 2 + 4 = 248 bytes, exactly the limit.
    QTest::newRow("long two-byte")
        << Repeated(u"é"_s, 200) + u".pdf"_s << Repeated(u"é"_s, 122) + u".pdf"_s;
    // 81 x 3 + 4 = 247 bytes. Another "€" would make 250, so one byte stays unused.
    QTest::newRow("long three-byte")
        << Repeated(u"€"_s, 100) + u".txt"_s << Repeated(u"€"_s, 81) + u".txt"_s;
    // 61 x 4 + 4 = 248 bytes. Each of these characters is two UTF-16 units, and the cut must not
    // fall between them.
    QTest::newRow("long four-byte, surrogate pairs")
        << Repeated(u"😀"_s, 100) + u".png"_s << Repeated(u"😀"_s, 61) + u".png"_s;
    // 2 + 80 x 3 + 4 = 246 bytes, and another "€" would make 249. The two letters in front shift
    // the characters against the limit, so a cut at a fixed byte would split one.
    QTest::newRow("long three-byte, odd start") << u"ab"_s + Repeated(u"€"_s, 100) + u".txt"_s
                                                << u"ab"_s + Repeated(u"€"_s, 80) + u".txt"_s;
    // A letter and its accent take 3 bytes together. 81 of them and ".txt" make 247. The byte left
    // over could hold a bare "e", but letter and accent are not parted.
    QTest::newRow("long with combining marks")
        << Repeated(u"e\u0301"_s, 150) + u".txt"_s << Repeated(u"e\u0301"_s, 81) + u".txt"_s;
    // Both parts of the ending are kept: 241 + 7 = 248.
    QTest::newRow("long with a double extension")
        << Repeated(u"a"_s, 300) + u".tar.gz"_s << Repeated(u"a"_s, 241) + u".tar.gz"_s;
    // An ending this long is treated as part of the name, so the cut falls inside it: 2 + 246 =
    // 248.
    QTest::newRow("long extension is no extension")
        << u"a."_s + Repeated(u"b"_s, 300) << u"a."_s + Repeated(u"b"_s, 246);
    // The 244 bytes left for the name end in the blank. It is dropped as well, which gives 243
    // letters, because otherwise the name would read as "a .txt".
    QTest::newRow("the cut leaves no blank before the extension")
        << Repeated(u"a"_s, 243) + u" "_s + Repeated(u"b"_s, 20) + u".txt"_s
        << Repeated(u"a"_s, 243) + u".txt"_s;
    // The letter and its 300 marks are a single character that does not fit, so here the cut has
    // to fall inside one. 1 + 121 x 2 + 4 = 247 bytes, and one more mark would make 249.
    QTest::newRow("one character longer than the room")
        << u"a"_s + Repeated(u"\u0301"_s, 300) + u".txt"_s
        << u"a"_s + Repeated(u"\u0301"_s, 121) + u".txt"_s;
}

void TestDownloadNames::safeFileName()
{
    QFETCH(QString, proposed);
    QFETCH(QString, expected);
    const QString safe = SafeFileName(proposed);
    QCOMPARE(safe, expected);
    const QString broken = BrokenRule(safe);
    QVERIFY2(broken.isEmpty(), qPrintable(broken));
}

// There are no expected names here; each result is held against BrokenRule. The two halves of a
// surrogate pair are separate pieces, so most turn up alone, but a high one followed by the low
// one makes a valid character, U+103FF.
void TestDownloadNames::safeFileNameOfRandomNames()
{
    // Names strung together from the worst pieces; the same ones every run.
    static const QStringList Pieces = {u"."_s,
                                       u".."_s,
                                       u" "_s,
                                       u"/"_s,
                                       u"\\"_s,
                                       u"a"_s,
                                       u"con"_s,
                                       u"é"_s,
                                       u"€"_s,
                                       u"😀"_s,
                                       u"\u202e"_s,
                                       u"\u200b"_s,
                                       u"\t"_s,
                                       u"\n"_s,
                                       u"\u0001"_s,
                                       u"<"_s,
                                       u":"_s,
                                       u"*"_s,
                                       u"\u0301"_s,
                                       u"\u3000"_s,
                                       u".txt"_s,
                                       u".tar.gz"_s,
                                       QString(QChar(0xd800)),
                                       QString(QChar(0xdfff)),
                                       u"\ufffe"_s,
                                       u"lpt1"_s};
    // Because of the fixed seed, the round number in a failure message is enough to find the name
    // again.
    QRandomGenerator random(20240611);
    for (int round = 0; round < 3000; ++round) {
        QString name;
        // Gives 0 to 399 pieces, so an empty name can come up as well as names far beyond the
        // length limit.
        const int count = int(random.bounded(400));
        for (int i = 0; i < count; ++i)
            name += Pieces.at(int(random.bounded(qsizetype(Pieces.size()))));
        const QString safe = SafeFileName(name);
        const QString broken = BrokenRule(safe);
        QVERIFY2(broken.isEmpty(), qPrintable(u"round %1: %2"_s.arg(round).arg(broken)));
    }
}

void TestDownloadNames::numberedFileName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("expected");
    QTest::newRow("extension") << u"a.txt"_s << 1 << u"a (1).txt"_s;
    QTest::newRow("double extension") << u"src.tar.gz"_s << 2 << u"src (2).tar.gz"_s;
    QTest::newRow("none") << u"README"_s << 3 << u"README (3)"_s;
    // The name has 244 + 4 = 248 bytes and " (9999)" fills the last 7 of the 255. A fifth digit
    // would already need a cut.
    QTest::newRow("longest name, room left")
        << Repeated(u"a"_s, 244) + u".txt"_s << 9999 << Repeated(u"a"_s, 244) + u" (9999).txt"_s;
    // " (123456)" takes 9 bytes, two more than are free, so the name gives up two letters: 242 + 9
    // + 4 = 255.
    QTest::newRow("longest name, more digits than room")
        << Repeated(u"a"_s, 244) + u".txt"_s << 123456
        << Repeated(u"a"_s, 242) + u" (123456).txt"_s;
    // The two bytes too many are one whole "é": 121 x 2 + 9 + 4 = 255.
    QTest::newRow("longest two-byte name, more digits than room")
        << Repeated(u"é"_s, 122) + u".pdf"_s << 100000
        << Repeated(u"é"_s, 121) + u" (100000).pdf"_s;
    // Two bytes would be enough, but a whole character of 4 has to go, which leaves 60 x 4 + 9 + 4
    // = 253.
    QTest::newRow("longest four-byte name, more digits than room")
        << Repeated(u"😀"_s, 61) + u".png"_s << 100000 << Repeated(u"😀"_s, 60) + u" (100000).png"_s;
    // The long ending does not count as one, so the number goes to the very end: 2 + 244 + 9 =
    // 255.
    QTest::newRow("long extension is no extension")
        << u"a."_s + Repeated(u"b"_s, 246) << 100000
        << u"a."_s + Repeated(u"b"_s, 244) + u" (100000)"_s;
}

void TestDownloadNames::numberedFileName()
{
    QFETCH(QString, name);
    QFETCH(int, number);
    QFETCH(QString, expected);
    const QString numbered = NumberedFileName(name, number);
    QCOMPARE(numbered, expected);
    // Measured against the full limit and not the 248 bytes of a cleaned name, since the number is
    // what the spare 7 bytes are for.
    QVERIFY(Utf8Size(numbered) <= MaxFileNameBytes);
}

// existing lists what is in the folder, and taken lists files that running downloads have claimed
// and that need not be on the disk yet. A name is free when it is in neither; otherwise numbers
// are tried from 1 upwards.
void TestDownloadNames::freeFileName_data()
{
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QStringList>("taken");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("free") << QStringList() << QStringList() << u"a.txt"_s << u"a.txt"_s;
    QTest::newRow("there") << QStringList{u"a.txt"_s} << QStringList() << u"a.txt"_s
                           << u"a (1).txt"_s;
    QTest::newRow("numbered one there too")
        << QStringList{u"a.txt"_s, u"a (1).txt"_s} << QStringList() << u"a.txt"_s << u"a (2).txt"_s;
    QTest::newRow("taken by a running download")
        << QStringList{u"a.txt"_s} << QStringList{u"a (1).txt"_s} << u"a.txt"_s << u"a (2).txt"_s;
    // Names claimed by running downloads are compared without regard to letter case, which keeps
    // two downloads apart on a file system that ignores it.
    QTest::newRow("taken by a running download, in other letter case")
        << QStringList() << QStringList{u"A.PDF"_s} << u"a.pdf"_s << u"a (1).pdf"_s;
    QTest::newRow("no extension") << QStringList{u"README"_s} << QStringList() << u"README"_s
                                  << u"README (1)"_s;
    QTest::newRow("double extension")
        << QStringList{u"src.tar.gz"_s} << QStringList() << u"src.tar.gz"_s << u"src (1).tar.gz"_s;
    // Before: ".profile (1)" beside the hidden file. Now never hidden.
    QTest::newRow("leading dot") << QStringList{u".profile"_s} << QStringList() << u".profile"_s
                                 << u"profile"_s;
    // The name is cleaned before it is looked up, so "profile" has to be free here, not
    // ".profile".
    QTest::newRow("leading dot, the clean name there")
        << QStringList{u"profile"_s} << QStringList() << u".profile"_s << u"profile (1)"_s;
    QTest::newRow("folders stripped")
        << QStringList() << QStringList() << u"../../x.txt"_s << u"x.txt"_s;
    QTest::newRow("no name") << QStringList() << QStringList() << QString() << u"download"_s;
    // QFileInfo::exists() follows links and answers false for a broken one, so that test alone
    // would take the name for free. Writing to it would then create the file the link points to.
    QTest::newRow("a broken link counts")
        << QStringList{u"@a.txt"_s} << QStringList() << u"a.txt"_s << u"a (1).txt"_s;
    QTest::newRow("a folder counts")
        << QStringList{u"/a.txt"_s} << QStringList() << u"a.txt"_s << u"a (1).txt"_s;
}

void TestDownloadNames::freeFileName()
{
    QFETCH(QStringList, existing);
    QFETCH(QStringList, taken);
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // "@name" a link to nowhere, "/name" a folder, else a file.
    for (const QString &entry : existing) {
        if (entry.startsWith(u'@'))
            QVERIFY(QFile::link(folder.filePath(u"gone"_s), folder.filePath(entry.mid(1))));
        else if (entry.startsWith(u'/'))
            QVERIFY(QDir(folder.path()).mkdir(entry.mid(1)));
        else
            QVERIFY(WriteFile(folder.filePath(entry), "old"));
    }
    // The rows hold bare names, because the temporary folder does not exist until the test runs.
    // FreeFileName gets full paths, and the list can be changed here since QFETCH made a copy.
    for (QString &file : taken)
        file = folder.filePath(file);
    QCOMPARE(FreeFileName(folder.path(), name, taken), expected);
}

void TestDownloadNames::moveToFreeName_data()
{
    QTest::addColumn<QStringList>("existing"); // in the folder moved to
    QTest::addColumn<QString>("expected");
    QTest::newRow("free") << QStringList() << u"a (1).txt"_s;
    // The search goes back to the proposed "a.txt". Numbering the name already in use would give
    // "a (1) (1).txt" instead.
    QTest::newRow("taken: the next free name after the name proposed")
        << QStringList{u"a (1).txt"_s} << u"a.txt"_s;
    QTest::newRow("taken, and the names after it")
        << QStringList{u"a.txt"_s, u"a (1).txt"_s, u"a (2).txt"_s} << u"a (3).txt"_s;
    // A folder takes up a name just as a file does. With "a.txt" there too, the first free number
    // is 2.
    QTest::newRow("taken by a folder")
        << QStringList{u"/a (1).txt"_s, u"a.txt"_s} << u"a (2).txt"_s;
}

void TestDownloadNames::moveToFreeName()
{
    QFETCH(QStringList, existing);
    QFETCH(QString, expected);
    QTemporaryDir from;
    QTemporaryDir folder;
    QVERIFY(from.isValid() && folder.isValid());
    QVERIFY(WriteFile(from.filePath(u"a (1).txt"_s), "new"));
    for (const QString &entry : existing) {
        if (entry.startsWith(u'/'))
            QVERIFY(QDir(folder.path()).mkdir(entry.mid(1)));
        else
            QVERIFY(WriteFile(folder.filePath(entry), "old"));
    }
    // The download was to be "a (1).txt", the page proposed "a.txt".
    QCOMPARE(
        MoveToFreeName(from.filePath(u"a (1).txt"_s), folder.filePath(u"a (1).txt"_s), u"a.txt"_s),
        folder.filePath(expected));
    // The contents tell the files apart: "new" must be under the expected name and the files that
    // were there must still read "old", so a move that overwrites one of them fails.
    QCOMPARE(ReadFile(folder.filePath(expected)), QByteArray("new"));
    QVERIFY(!QFileInfo::exists(from.filePath(u"a (1).txt"_s)));
    for (const QString &entry : existing) {
        if (!entry.startsWith(u'/'))
            QCOMPARE(ReadFile(folder.filePath(entry)), QByteArray("old"));
    }
}

void TestDownloadNames::chooseDownloadFolder_data()
{
    // In a fresh folder: home/ with a file in it, elsewhere/, and link-to-home -> home.
    // "home" and "root" stand for their paths.
    QTest::addColumn<QString>("location");
    // What home/Downloads is: "", "folder", "file", "link to home", "broken link".
    QTest::addColumn<QString>("downloads");
    // An empty value means that no folder fits. path() leaves it empty, so it is compared as it
    // stands.
    QTest::addColumn<QString>("expected");

    QTest::newRow("Downloads") << u"home/Downloads"_s << u"folder"_s << u"home/Downloads"_s;
    QTest::newRow("another folder") << u"root/elsewhere"_s << u""_s << u"root/elsewhere"_s;
    // home/Downloads is accepted even while it is missing. Any other missing folder, as in the
    // "missing" row, falls back to home/Downloads.
    QTest::newRow("Downloads, to be made") << u"home/Downloads"_s << u""_s << u"home/Downloads"_s;
    // Home itself is not accepted as the place for downloads, however it is written; the rows
    // below reach it with a slash at the end, by a roundabout path and through a link.
    QTest::newRow("home") << u"home"_s << u""_s << u"home/Downloads"_s;
    QTest::newRow("home, Downloads there") << u"home"_s << u"folder"_s << u"home/Downloads"_s;
    QTest::newRow("home with a slash") << u"home/"_s << u""_s << u"home/Downloads"_s;
    // There is no folder "x", so the ".." has to be worked out from the text of the path and not
    // by asking the disk.
    QTest::newRow("home written the long way") << u"home/./x/.."_s << u""_s << u"home/Downloads"_s;
    QTest::newRow("home through a link") << u"root/link-to-home"_s << u""_s << u"home/Downloads"_s;
    QTest::newRow("not set") << u""_s << u""_s << u"home/Downloads"_s;
    QTest::newRow("missing") << u"home/Téléchargements"_s << u""_s << u"home/Downloads"_s;
    QTest::newRow("a file") << u"home/file"_s << u""_s << u"home/Downloads"_s;
    QTest::newRow("relative") << u"Downloads"_s << u""_s << u"home/Downloads"_s;
    QTest::newRow("home, and Downloads a file") << u"home"_s << u"file"_s << u""_s;
    // Following the link would put the files into home after all, so the result is empty. The last
    // row shows the same when Downloads is the location asked for and not the fall-back.
    QTest::newRow("home, and Downloads a link to home") << u"home"_s << u"link to home"_s << u""_s;
    QTest::newRow("home, and Downloads a broken link") << u"home"_s << u"broken link"_s << u""_s;
    QTest::newRow("Downloads a link to home") << u"home/Downloads"_s << u"link to home"_s << u""_s;
}

void TestDownloadNames::chooseDownloadFolder()
{
    QFETCH(QString, location);
    QFETCH(QString, downloads);
    QFETCH(QString, expected);
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString home = root.filePath(u"home"_s);
    QVERIFY(QDir().mkpath(home));
    QVERIFY(QDir().mkpath(root.filePath(u"elsewhere"_s)));
    QVERIFY(WriteFile(home + u"/file", "a file"));
    QVERIFY(QFile::link(home, root.filePath(u"link-to-home"_s)));
    const QString folder = home + u"/Downloads";
    if (downloads == u"folder")
        QVERIFY(QDir().mkpath(folder));
    else if (downloads == u"file")
        QVERIFY(WriteFile(folder, "a file"));
    else if (downloads == u"link to home")
        QVERIFY(QFile::link(home, folder));
    else if (downloads == u"broken link")
        QVERIFY(QFile::link(root.filePath(u"gone"_s), folder));

    // Puts the temporary paths in place of the first four letters, "home" or "root". Other texts,
    // such as "Downloads" and the empty one, pass through. The parameter is a copy, so replace()
    // does not change the fetched row.
    const auto path = [&](QString text) {
        if (text.startsWith(u"home"))
            return text.replace(0, 4, home);
        if (text.startsWith(u"root"))
            return text.replace(0, 4, root.path());
        return text;
    };
    // Home is handed in as an argument, so the test works in its temporary folder and not in the
    // home of whoever runs it.
    QCOMPARE(ChooseDownloadFolder(path(location), home), path(expected));
}

// A file counts as runnable through its contents, its name or its executable bit, and one of them
// is enough. The executable column sets the bit and the runnable column is the verdict, so most
// programs below are runnable without being executable.
void TestDownloadNames::checkRunnable_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("executable");
    QTest::addColumn<bool>("runnable");
    // An empty type means that CheckRunnable gives no MIME type and judges the file by its
    // extension.
    QTest::addColumn<QString>("mimeType");

    // By content, whatever the name says.
    QTest::newRow("shell script named .txt")
        << u"notes.txt"_s << QByteArray("#!/bin/sh\necho hello\n") << false << true
        << u"application/x-shellscript"_s;
    QTest::newRow("python script named .txt")
        << u"notes.txt"_s << QByteArray("#!/usr/bin/env python3\nprint(1)\n") << false << true
        << u"text/x-python3"_s;
    QTest::newRow("program named .jpg")
        << u"photo.jpg"_s << Elf('\x02') << false << true << u"application/x-executable"_s;
    // Read as a program here; databases that tell it from a library call it x-sharedlib, which
    // counts too.
    QTest::newRow("position-independent program without a name")
        << u"tool"_s << Elf('\x03') << false << true << u"application/x-executable"_s;
    QTest::newRow("AppImage named .bin")
        << u"tool.bin"_s << Elf('\x02', true) << false << true << u"application/vnd.appimage"_s;
    QTest::newRow("desktop entry named .txt")
        << u"readme.txt"_s
        << QByteArray("[Desktop Entry]\nType=Application\nName=Readme\nExec=sh -c 'echo hi'\n")
        << false << true << u"application/x-desktop"_s;
    // The length of 8 is given because the bytes contain zeros, and a plain literal would end at
    // the first of them.
    QTest::newRow("Windows program named .txt")
        << u"readme.txt"_s << QByteArray("MZ\x90\x00\x03\x00\x00\x00", 8) + QByteArray(200, '\0')
        << false << true << u"application/x-ms-dos-executable"_s;

    // By name.
    QTest::newRow("desktop entry by name") << u"start.desktop"_s << QByteArray("hello\n") << false
                                           << true << u"application/x-desktop"_s;
    // The text has no "#!" line, so the contents give no hint of a script and the ending has to
    // decide.
    QTest::newRow("shell script by name") << u"install.sh"_s << QByteArray("echo hello\n") << false
                                          << true << u"application/x-shellscript"_s;
    QTest::newRow(".exe") << u"setup.exe"_s << QByteArray("hello\n") << false << true
                          << u"application/x-ms-dos-executable"_s;
    QTest::newRow(".msi") << u"setup.msi"_s << QByteArray("hello\n") << false << true
                          << u"application/x-msi"_s;
    // The same bytes named "archive.zip" are harmless in the last row. Here the ".jar" ending
    // makes the difference.
    QTest::newRow(".jar") << u"app.jar"_s << QByteArray("PK\x03\x04", 4) + QByteArray(100, '\0')
                          << false << true << u"application/x-java-archive"_s;
    QTest::newRow(".AppImage") << u"tool.AppImage"_s << QByteArray("hello\n") << false << true
                               << u"application/vnd.appimage"_s;
    // The contents win over the ending, so a package is found even under a name that belongs to a
    // harmless type.
    QTest::newRow("Debian package named .zip")
        << u"archive.zip"_s
        << QByteArray("!<arch>\ndebian-binary   1342943816  0     0     100644  4         `\n2.0\n")
        << false << true << u"application/vnd.debian.binary-package"_s;
    QTest::newRow(".rpm") << u"tool.rpm"_s << QByteArray("\xed\xab\xee\xdb\x03\x00", 6) << false
                          << true << u"application/x-rpm"_s;
    QTest::newRow(".js") << u"invoice.js"_s << QByteArray("WScript.Echo(1);\n") << false << true
                         << u"application/javascript"_s;
    // Types the MIME database may not know: the extension tells.
    QTest::newRow(".bat") << u"run.bat"_s << QByteArray("echo hello\r\n") << false << true
                          << QString();
    // Capital letters in the ending make no difference.
    QTest::newRow(".CMD") << u"run.CMD"_s << QByteArray("echo hello\r\n") << false << true
                          << QString();
    // Installers and launchers the Windows shell opens or runs, some of them of a type the
    // database knows but does not count as a program.
    for (const QString &extension : {u"msix"_s, u"msixbundle"_s, u"appx"_s, u"appxbundle"_s,
                                     u"appinstaller"_s, u"application"_s, u"appref-ms"_s, u"url"_s,
                                     u"msc"_s, u"chm"_s, u"xll"_s, u"psm1"_s, u"scf"_s}) {
        // addRow() formats the row name as printf does, so a failure report names the extension
        // concerned.
        QTest::addRow(".%s", qPrintable(extension))
            << u"setup."_s + extension << QByteArray("hello\n") << false << true << QString();
    }

    // By the executable bit.
    QTest::newRow("text marked executable")
        << u"plain.txt"_s << QByteArray("hello\n") << true << true << u"text/plain"_s;

    // Harmless.
    QTest::newRow("picture") << u"picture.png"_s << Png() << false << false << u"image/png"_s;
    // Having no ending is not enough to count as runnable; the contents identify the picture.
    QTest::newRow("picture without a name")
        << u"picture"_s << Png() << false << false << u"image/png"_s;
    QTest::newRow("text") << u"notes.txt"_s << QByteArray("hello\n") << false << false
                          << u"text/plain"_s;
    QTest::newRow("PDF") << u"paper.pdf"_s << QByteArray("%PDF-1.4\n%\xe2\xe3\xcf\xd3\n") << false
                         << false << u"application/pdf"_s;
    QTest::newRow("zip") << u"archive.zip"_s << QByteArray("PK\x03\x04", 4) + QByteArray(100, '\0')
                         << false << false << u"application/zip"_s;
}

void TestDownloadNames::checkRunnable()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(bool, executable);
    QFETCH(bool, runnable);
    QFETCH(QString, mimeType);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(name);
    QVERIFY(WriteFile(path, content));
    // The bit is added to the permissions the file already has. Setting it alone would take away
    // the right to read, and the contents could not be examined.
    if (executable)
        QVERIFY(QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner));

    const TRunnableCheck check = CheckRunnable(path);
    QCOMPARE(check.runnable, runnable);
    QCOMPARE(check.executable, executable);
    QCOMPARE(check.mimeType, mimeType);
    // There is a description for each file, even without a MIME type. It is then made from what
    // follows the last dot, in capitals: "run.bat" gives "BAT file".
    QVERIFY(!check.type.isEmpty());
    if (mimeType.isEmpty())
        QCOMPARE(check.type, QFileInfo(name).suffix().toUpper() + u" file");
}

// This main function sets up a QCoreApplication, so the tests run without a screen. The .moc file
// has to be included below because the class with Q_OBJECT is declared in this .cpp file and not
// in a header.
QTEST_GUILESS_MAIN(TestDownloadNames)
#include "tst_downloadnames.moc"
