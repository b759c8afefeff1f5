#include "unAddressHistory.h"

#include <optional>
#include <utility>

using history::THistoryLines;

namespace {

// Where merged only adds lines to items, keeping all of them in their order: the runs of
// added lines, as (first row, count) in merged. Nothing when items are not all kept so.
std::optional<QList<std::pair<qsizetype, qsizetype>>> AddedRuns(const THistoryLines &items,
                                                                const THistoryLines &merged)
{
    QList<std::pair<qsizetype, qsizetype>> runs;
    qsizetype next = merged.SharedRows(items);
    for (qsizetype row = next; row < merged.size(); ++row) {
        if (next < items.size() && merged.SameRow(row, items, next)) {
            ++next;
        } else if (!runs.isEmpty() && runs.last().first + runs.last().second == row) {
            ++runs.last().second;
        } else {
            runs.append({row, 1});
        }
    }
    if (next < items.size())
        return std::nullopt;
    return runs;
}

} // namespace

TAddressHistory::TAddressHistory(QObject *parent) : QAbstractListModel(parent) {}

void TAddressHistory::Replace(THistoryLines lines)
{
    beginResetModel();
    m_items = std::move(lines);
    endResetModel();
}

// A reset would clear the box's current row and text, so it is kept for lines the file
// reordered or refolded.
void TAddressHistory::TakeSaved(THistoryLines lines)
{
    constexpr qsizetype MostRuns = 64; // each moves every row after it
    const auto runs = AddedRuns(m_items, lines);
    if (!runs || runs->size() > MostRuns) {
        Replace(std::move(lines));
        return;
    }
    for (const auto &[row, count] : *runs) {
        beginInsertRows({}, int(row), int(row + count - 1));
        m_items.Insert(row, lines, row, count);
        endInsertRows();
    }
    // The same rows now, kept as the file's bytes again.
    m_items = std::move(lines);
}

int TAddressHistory::IndexOf(const QString &address) const
{
    return int(m_items.IndexOf(address));
}

void TAddressHistory::Add(const QString &address)
{
    const int row = int(m_items.size());
    beginInsertRows({}, row, row);
    m_items.append(address);
    endInsertRows();
}

int TAddressHistory::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant TAddressHistory::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_items.size())
        return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return m_items.at(index.row());
    return {};
}
