#pragma once

#include "unHistoryLines.h"

#include <QAbstractListModel>
#include <QStringList>

// The address box's item list: the history's lines, and word of each change to them. The
// box uses this model directly, so what is shown and what is saved never drift apart.
class TAddressHistory final : public QAbstractListModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TAddressHistory)

public:
    explicit TAddressHistory(QObject *parent = nullptr);

    const history::THistoryLines &Lines() const { return m_items; }
    // Those of a load, or of a save that merged in another copy's: the list starts afresh.
    void Replace(history::THistoryLines lines);
    // Position of the first entry equal to address ignoring letter case, or -1.
    int IndexOf(const QString &address) const;
    void Add(const QString &address);

    // Every entry made a string; the box asks for the rows it shows through data().
    QStringList Items() const { return m_items.ToList(); }
    history::TEncoding Encoding() const { return m_items.Encoding(); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    history::THistoryLines m_items;
};
