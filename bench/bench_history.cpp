// The address history at 1,000, 10,000 and 100,000 entries: reading it in, looking up an
// address that is not there, adding one and saving the whole file, loading it into an address
// box like the window's, and the window's start with it in a new process each time. Prints the
// median of several runs of each.
//
// bench_history [runs] [--no-box]   (default 15 runs; the box is shown offscreen unless
// QT_QPA_PLATFORM says otherwise; --no-box leaves it out, for profiling the rest)

#include "unAddressHistory.h"
#include "unHistoryStore.h"
#include "unStyles.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QTextStream>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

long MinorFaults()
{
#ifdef Q_OS_UNIX
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
#else
    return 0;
#endif
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Runs body `runs` times after one unmeasured warm-up run; setup runs before each, unmeasured.
double MedianOf(int runs, const std::function<void()> &setup, const std::function<void()> &body)
{
    std::vector<double> times;
    for (int run = 0; run <= runs; ++run) {
        setup();
        const auto start = Clock::now();
        body();
        const double ms = Milliseconds(Clock::now() - start);
        if (run > 0)
            times.push_back(ms);
    }
    return Median(times);
}

// Addresses as people type and follow them: a scheme, a host of a few words, now and then a
// path, a query or a fragment: about 47 characters on average.
QString MakeAddress(QRandomGenerator &random)
{
    static const QStringList words = {
        u"news"_s,  u"shop"_s,    u"mail"_s,    u"weather"_s, u"maps"_s,    u"forum"_s,
        u"wiki"_s,  u"bank"_s,    u"travel"_s,  u"sport"_s,   u"music"_s,   u"video"_s,
        u"docs"_s,  u"support"_s, u"library"_s, u"garden"_s,  u"kitchen"_s, u"auto"_s,
        u"photo"_s, u"school"_s,  u"city"_s,    u"energy"_s,  u"health"_s,  u"games"_s};
    static const QStringList tlds = {u"com"_s, u"nl"_s, u"be"_s, u"org"_s,
                                     u"net"_s, u"de"_s, u"eu"_s, u"io"_s};
    auto word = [&] { return words.at(random.bounded(int(words.size()))); };

    QString address = random.bounded(10) < 8 ? u"https://"_s : u"http://"_s;
    if (random.bounded(3) > 0)
        address += u"www.";
    address += word();
    if (random.bounded(2))
        address += u'-' % word();
    address += u'.' % tlds.at(random.bounded(int(tlds.size())));
    const int segments = int(random.bounded(5));
    for (int i = 0; i < segments; ++i)
        address += u'/' % word() + QString::number(random.bounded(1000));
    if (random.bounded(3) == 0)
        address += u"?id=" + QString::number(random.generate(), 16);
    if (random.bounded(8) == 0)
        address += u"#section-" + QString::number(random.bounded(50));
    return address;
}

// A history file as the program writes it (system encoding, CR LF), all addresses distinct.
QStringList WriteHistory(const QString &path, int entries)
{
    QRandomGenerator random(20240517u + quint32(entries));
    QStringList addresses;
    addresses.reserve(entries);
    QSet<QString> seen;
    while (addresses.size() < entries) {
        QString address = MakeAddress(random);
        if (!seen.contains(address.toLower())) {
            seen.insert(address.toLower());
            addresses.append(address);
        }
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    file.write(history::EncodeLines(addresses, history::TEncoding::System));
    return addresses;
}

// An address of the most common length, so the lookup compares as many entries as a typical
// one would; it is in no list.
QString AbsentAddress(const QStringList &addresses)
{
    QHash<qsizetype, int> lengths;
    for (const QString &address : addresses)
        ++lengths[address.size()];
    qsizetype common = 0;
    for (auto it = lengths.cbegin(); it != lengths.cend(); ++it) {
        if (it.value() > lengths.value(common))
            common = it.key();
    }
    QString absent = u"https://absent.example/"_s;
    while (absent.size() < common)
        absent += u'x';
    return absent.left(common);
}

struct TFigures
{
    int entries = 0;
    qint64 fileBytes = 0;
    double averageLength = 0;
    int sameLength = 0;
    double load = 0, find = 0, appendSave = 0, box = 0, boxAllRows = 0;
    double freshLoad = 0, freshStart = 0, freshFaults = 0;
};

// The window's start in a process of its own: read the history, look for the start address,
// add it and save. Memory the allocator has never handed out costs a page fault per 4 KiB,
// which a loop inside one process pays only once; a real start pays it every time.
int StartOnce(const QString &source, const QString &target)
{
    QFile::remove(target);
    if (!QFile::copy(source, target))
        return 1;
    const long faultsBefore = MinorFaults();
    const auto start = Clock::now();
    THistoryStore store;
    TAddressHistory history;
    history.Replace(store.Load(target));
    const auto loaded = Clock::now();
    const QString address = u"https://www.tamberly.com"_s;
    if (history.IndexOf(address) < 0) {
        history.Add(address);
        history.Replace(store.Save(target, history.Lines()));
    }
    const auto done = Clock::now();
    QTextStream(stdout) << Milliseconds(loaded - start) << ' ' << Milliseconds(done - start) << ' '
                        << MinorFaults() - faultsBefore << '\n';
    return 0;
}

// Runs StartOnce in a new copy of this program, runs times; the medians of what they report.
void MeasureFresh(TFigures &f, int runs, const QString &source, const QString &target)
{
    std::vector<double> load, start, faults;
    for (int run = 0; run < runs; ++run) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {u"--start-once"_s, source, target});
        child.waitForFinished(-1);
        const QList<QByteArray> values = child.readAllStandardOutput().trimmed().split(' ');
        if (child.exitCode() != 0 || values.size() != 3)
            qFatal("the start in a fresh process failed");
        load.push_back(values.at(0).toDouble());
        start.push_back(values.at(1).toDouble());
        faults.push_back(values.at(2).toDouble());
    }
    f.freshLoad = Median(load);
    f.freshStart = Median(start);
    f.freshFaults = Median(faults);
}

// The address box as the window makes it: editable, nothing inserted on Enter, sized without
// looking at the items, the history as its model before the file is read.
void ConfigureBox(QComboBox &box, QComboBox::SizeAdjustPolicy policy)
{
    box.setEditable(true);
    box.setInsertPolicy(QComboBox::NoInsert);
    box.setSizeAdjustPolicy(policy);
    box.setMaxVisibleItems(8);
    box.setGeometry(2, 8, 887, 21);
}

// Reading the file into a history that is already the model of a shown box, until the box
// has been laid out and painted again.
double MeasureBox(int runs, const QString &path, QComboBox::SizeAdjustPolicy policy)
{
    std::unique_ptr<QWidget> window;
    TAddressHistory *history = nullptr;
    return MedianOf(
        runs,
        [&] {
            window = std::make_unique<QWidget>();
            window->resize(1002, 100);
            history = new TAddressHistory(window.get());
            auto *box = new QComboBox(window.get());
            ConfigureBox(*box, policy);
            box->setModel(history);
            window->show();
            QApplication::processEvents();
        },
        [&] {
            history->Replace(THistoryStore::Read(path));
            // What the window's layout asks of the box once its model changed.
            window->findChild<QComboBox *>()->sizeHint();
            window->findChild<QComboBox *>()->minimumSizeHint();
            window->repaint();
            QApplication::processEvents();
        });
}

TFigures Measure(int entries, int runs, const QString &folder, bool withBox)
{
    TFigures f;
    f.entries = entries;
    const QString source = folder + u"/source-" + QString::number(entries) + u".txt";
    const QStringList addresses = WriteHistory(source, entries);
    f.fileBytes = QFileInfo(source).size();
    f.averageLength = double(f.fileBytes) / entries - 2;
    const QString absent = AbsentAddress(addresses);
    f.sameLength = int(std::count_if(addresses.cbegin(), addresses.cend(),
                                     [&](const QString &a) { return a.size() == absent.size(); }));

    std::unique_ptr<TAddressHistory> history;
    auto fresh = [&] { history = std::make_unique<TAddressHistory>(); };
    THistoryStore store;
    f.load = MedianOf(runs, fresh, [&] { history->Replace(store.Load(source)); });

    int found = 0;
    f.find = MedianOf(
        runs, [] {}, [&] { found += history->IndexOf(absent) < 0 ? 0 : 1; });
    if (found)
        qFatal("the absent address was found");

    // Each run saves a copy of the list one address longer, as the window does after a new
    // address was opened.
    const QString target = folder + u"/adressen-" + QString::number(entries) + u".txt";
    QFile::copy(source, target);
    int added = 0;
    f.appendSave = MedianOf(
        runs, [] {},
        [&] {
            history->Add(u"https://new-" + QString::number(added++) + u".example/");
            history->Replace(store.Save(target, history->Lines()));
        });

    MeasureFresh(f, runs, source, target);
    if (withBox) {
        f.box = MeasureBox(runs, source, QComboBox::AdjustToMinimumContentsLengthWithIcon);
        f.boxAllRows = MeasureBox(runs, source, QComboBox::AdjustToContents);
    }
    return f;
}

} // namespace

int main(int argc, char *argv[])
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() == 4 && arguments.at(1) == u"--start-once")
        return StartOnce(arguments.at(2), arguments.at(3));
    const int runs = arguments.size() > 1 ? std::max(1, arguments.at(1).toInt()) : 15;
    const bool withBox = !arguments.contains(u"--no-box"_s);
    TStyleManager::TrySetStyle(u"Sky 2"_s, false);

    QTemporaryDir folder;
    if (!folder.isValid())
        qFatal("no temporary folder");

    std::vector<TFigures> figures;
    for (int entries : {1'000, 10'000, 100'000})
        figures.push_back(Measure(entries, runs, folder.path(), withBox));

    QTextStream out(stdout);
    out << "Address history, median of " << runs << " runs (ms)\n";
    out << QStringLiteral("%1 %2 %3 %4 %5 %6 %7 | %8 %9 %10\n")
               .arg(u"entries"_s, 8)
               .arg(u"file KB"_s, 7)
               .arg(u"Load"_s, 8)
               .arg(u"Find"_s, 7)
               .arg(u"Append+Save"_s, 11)
               .arg(u"Box load"_s, 8)
               .arg(u"(all rows)"_s, 10)
               .arg(u"Fresh load"_s, 10)
               .arg(u"Fresh start"_s, 11)
               .arg(u"faults"_s, 6);
    for (const TFigures &f : figures) {
        out << QStringLiteral("%1 %2 %3 %4 %5 %6 %7 | %8 %9 %10\n")
                   .arg(f.entries, 8)
                   .arg(f.fileBytes / 1024, 7)
                   .arg(f.load, 8, 'f', 2)
                   .arg(f.find, 7, 'f', 4)
                   .arg(f.appendSave, 11, 'f', 2)
                   .arg(f.box, 8, 'f', 2)
                   .arg(f.boxAllRows, 10, 'f', 1)
                   .arg(f.freshLoad, 10, 'f', 2)
                   .arg(f.freshStart, 11, 'f', 2)
                   .arg(f.freshFaults, 6, 'f', 0);
    }
    // Ten times the entries should cost about ten times as much.
    for (size_t i = 1; i < figures.size(); ++i) {
        const TFigures &a = figures[i - 1];
        const TFigures &b = figures[i];
        out << QStringLiteral("growth %1 -> %2 entries: Load x%3, Find x%4, Append+Save x%5, "
                              "Box load x%6, Fresh load x%7\n")
                   .arg(a.entries)
                   .arg(b.entries)
                   .arg(b.load / a.load, 0, 'f', 1)
                   .arg(b.find / a.find, 0, 'f', 1)
                   .arg(b.appendSave / a.appendSave, 0, 'f', 1)
                   .arg(withBox ? b.box / a.box : 0.0, 0, 'f', 1)
                   .arg(b.freshLoad / a.freshLoad, 0, 'f', 1);
    }
    const TFigures &large = figures.back();
    out << QStringLiteral("average address %1 characters; the absent address has the length "
                          "of %2 of the 100,000\n")
               .arg(large.averageLength, 0, 'f', 1)
               .arg(large.sameLength);
    out << "Box load: the file read into the model of a shown address box (as the window has "
           "it), laid out and painted; (all rows): the same box sized to its contents, which "
           "walks every row.\nFresh load / start: in a new process each time, as at the "
           "program's start; start = load, look up the start address, add it and save; faults = "
           "minor page faults of the start.\n";
    return 0;
}
