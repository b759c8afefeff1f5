#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringConverter>
#include <QStringList>

// The history's lines as they are kept in memory. For the history alone.
namespace history {
Q_NAMESPACE

// How a history file was (or will be) written. The Utf* encodings carry their byte-order
// mark. Latin1 stands in for files without a mark that are not in the system encoding: it
// maps every byte to one character and back, so such files are saved back byte for byte.
enum class TEncoding
{
    System,
    Latin1,
    Utf8,
    Utf16LE,
    Utf16BE
};
Q_ENUM_NS(TEncoding)

// Lines kept as the bytes of the file they came from and where each begins there, followed
// by the lines added since as strings. A long history then costs hardly more memory than its
// file, reading one makes no string per line, and saving it again mostly copies its bytes.
// A line of the file becomes a string when it is asked for. Copies share the file's bytes.
class THistoryLines
{
public:
    THistoryLines() = default;
    // The file's byte-order mark tells its encoding; without one, the system's where every byte is
    // valid in it, else Latin1. Lines end at "\r\n", "\r" or "\n"; a line end at the very end
    // starts no line.
    static THistoryLines Read(QByteArray file);

    // The encoding of the file read, which a save writes them in; System when none was.
    TEncoding Encoding() const { return m_encoding; }
    // Lines of a file that tells no encoding (an empty one) are saved in encoding instead.
    void WriteAs(TEncoding encoding);
    // The bytes of the file read, as they were.
    QByteArrayView File() const { return m_file; }
    // As Read(File()) gives them: without the lines added since.
    THistoryLines AsRead() const;
    qsizetype size() const { return m_starts.size() + m_added.size(); }
    QString at(qsizetype row) const;
    // The first row equal to address ignoring letter case, as QString::compare tells; -1 if
    // none.
    qsizetype IndexOf(const QString &address) const;
    // How many rows, from the first, both hold as lines of the very same file read: those
    // are equal without a look at them.
    qsizetype SharedRows(const THistoryLines &other) const;
    // at(row) == other.at(otherRow), mostly without decoding either.
    bool SameRow(qsizetype row, const THistoryLines &other, qsizetype otherRow) const;
    void append(const QString &line) { m_added.append(line); }
    QStringList ToList() const;
    // The file that holds these lines: the encoding's byte-order mark, then every line ended by
    // "\r\n". What it has of the file read is not copied: kept points into this list's memory.
    struct TEncoded
    {
        QByteArrayView kept;
        QByteArray rest;
    };
    TEncoded Encode(TEncoding encoding) const;

private:
    struct TSpan
    {
        qsizetype start;
        qsizetype size;
    };
    TSpan Span(qsizetype row) const;
    QByteArrayView Bytes(qsizetype row) const;
    QString Decoded(qsizetype row) const;
    // Makes every line a string.
    void Unpack();

    QByteArray m_file;
    QList<qsizetype> m_starts; // of the file's lines in m_file
    TEncoding m_encoding = TEncoding::System;
    // Every byte of the file read is plain ASCII, which reads the same in every byte encoding.
    bool m_ascii = false;
    // Encoding the file's lines again gives back its bytes.
    bool m_asWritten = false;
    // Lines of different bytes never read as the same characters, so rows compare as bytes:
    // every sequence was valid, in an encoding that reads each one as characters of its own.
    bool m_valid = false;
    QStringList m_added;
};

QByteArray EncodeLines(const QStringList &lines, TEncoding encoding);
// Equal ignoring letter case, as QString::compare tells.
bool SameAddress(QStringView item, const QString &address);

} // namespace history
