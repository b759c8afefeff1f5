/*
 * Presents the history lines as a flat list model, wrapping each change in the notices that
 * attached views rely on.
 */
#include "unAddressHistory.h"

#include <utility>

using history::THistoryLines;

TAddressHistory::TAddressHistory(QObject *parent) : QAbstractListModel(parent) {}

void TAddressHistory::Replace(THistoryLines lines)
{
    beginResetModel();
    m_items = std::move(lines);
    endResetModel();
}

int TAddressHistory::IndexOf(const QString &address) const
{
    return int(m_items.IndexOf(address));
}

void TAddressHistory::Add(const QString &address)
{
    // Taken before the append: with three entries, the row announced is 3.
    const int row = int(m_items.size());
    beginInsertRows({}, row, row);
    m_items.append(address);
    endInsertRows();
}

int TAddressHistory::rowCount(const QModelIndex &parent) const
{
    // Entries have no children, so a valid parent has to give zero.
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
