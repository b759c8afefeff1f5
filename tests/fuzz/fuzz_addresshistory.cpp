// Any bytes can end up in a history file. Reading them must never crash or hang, and a save
// followed by a read must give back the same entries in the same encoding; a file without a
// mark must come back byte for byte apart from its line ends.

#include "unHistoryLines.h"

#include <QStringDecoder>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {

using history::EncodeLines;
using history::TEncoding;

struct TDecoded
{
    QStringList lines;
    TEncoding encoding = TEncoding::System;
};

TDecoded Decode(QByteArrayView bytes)
{
    const history::THistoryLines lines = history::THistoryLines::Read(bytes.toByteArray());
    return {lines.ToList(), lines.Encoding()};
}

void Fail(const char *what)
{
    std::fprintf(stderr, "history round trip: %s\n", what);
    std::abort();
}

// Every line end as LF, the last line ended too: what a save must keep of a file without a mark.
QByteArray NormalisedLineEnds(QByteArray bytes)
{
    bytes.replace("\r\n", "\n").replace('\r', '\n');
    if (!bytes.isEmpty() && !bytes.endsWith('\n'))
        bytes += '\n';
    return bytes;
}

// The file read as one text and cut at its line ends: what reading it must give, however it
// goes about it.
TDecoded ReadAsOneText(QByteArrayView bytes)
{
    struct TMark
    {
        QByteArrayView mark;
        TEncoding encoding;
        QStringConverter::Encoding converter;
    };
    static const TMark Marks[] = {
        {"\xEF\xBB\xBF", TEncoding::Utf8, QStringConverter::Utf8},
        {"\xFF\xFE", TEncoding::Utf16LE, QStringConverter::Utf16LE},
        {"\xFE\xFF", TEncoding::Utf16BE, QStringConverter::Utf16BE},
    };
    TDecoded read;
    QStringConverter::Encoding converter = QStringConverter::System;
    for (const TMark &mark : Marks) {
        if (bytes.startsWith(mark.mark)) {
            read.encoding = mark.encoding;
            converter = mark.converter;
            bytes = bytes.sliced(mark.mark.size());
            break;
        }
    }
    QStringDecoder decoder(converter, QStringConverter::Flag::ConvertInitialBom |
                                          QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (read.encoding == TEncoding::System && decoder.hasError()) {
        read.encoding = TEncoding::Latin1;
        text = QString::fromLatin1(bytes);
    }
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) != u'\r' && text.at(i) != u'\n')
            continue;
        read.lines.append(text.sliced(start, i - start));
        if (text.at(i) == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        read.lines.append(text.sliced(start));
    return read;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArrayView bytes(data, qsizetype(size));

    const TDecoded read = Decode(bytes);
    const TDecoded whole = ReadAsOneText(bytes);
    if (read.encoding != whole.encoding || read.lines != whole.lines)
        Fail("read otherwise than as one text");
    const QByteArray saved = EncodeLines(read.lines, read.encoding);
    const TDecoded reread = Decode(saved);
    if (reread.encoding != read.encoding)
        Fail("the encoding changed");
    if (reread.lines != read.lines)
        Fail("the entries changed");
    if (EncodeLines(reread.lines, reread.encoding) != saved)
        Fail("a second save wrote other bytes");

    if (read.encoding == TEncoding::System || read.encoding == TEncoding::Latin1) {
        if (QByteArray(saved).replace("\r\n", "\n") != NormalisedLineEnds(bytes.toByteArray()))
            Fail("a file without a mark was not written back byte for byte");
    }
    for (const QString &line : read.lines) {
        if (line.contains(u'\r') || line.contains(u'\n'))
            Fail("an entry holds a line end");
    }

    // The lines as kept between load and save: the same entries, the same bytes saved (which
    // mostly copies the file), and found where a search of the strings finds them.
    history::THistoryLines kept = history::THistoryLines::Read(bytes.toByteArray());
    kept.append(u"https://added.example/"_s);
    const QStringList withAdded = read.lines + QStringList{u"https://added.example/"_s};
    if (kept.ToList() != withAdded)
        Fail("the kept lines differ from the decoded ones");
    for (const TEncoding encoding : {read.encoding, TEncoding::Utf8}) {
        const history::THistoryLines::TEncoded encoded = kept.Encode(encoding);
        if (encoded.kept.toByteArray() + encoded.rest != EncodeLines(withAdded, encoding))
            Fail("the kept lines saved other bytes");
    }
    constexpr qsizetype MostLookUps = 8;
    for (qsizetype i = 0; i < std::min(withAdded.size(), MostLookUps); ++i) {
        for (const QString &address : {withAdded.at(i), withAdded.at(i).toUpper()}) {
            const auto first =
                std::find_if(withAdded.cbegin(), withAdded.cend(), [&](const QString &line) {
                    return line.compare(address, Qt::CaseInsensitive) == 0;
                });
            // An upper-case form is not always equal ignoring case ("\u00df" becomes "SS").
            const qsizetype expected = first == withAdded.cend() ? -1 : first - withAdded.cbegin();
            if (kept.IndexOf(address) != expected)
                Fail("a look-up found another line");
        }
    }
    return 0;
}
