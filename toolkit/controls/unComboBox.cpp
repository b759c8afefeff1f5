/*
 * Gives the box a line edit of its own and sizes it from the font, the icon and the minimum
 * contents length alone, with no item asked.
 */
#include "unComboBox.h"

#include <QLineEdit>
#include <QStyleOptionComboBox>
#include <QtMath>

#include <algorithm>

TComboBox::TComboBox(QWidget *parent) : QComboBox(parent)
{
    setLineEdit(new QLineEdit(this));
}

QSize TComboBox::sizeHint() const
{
    // As QComboBox sizes a box for its minimum contents length, which reads no item either.
    const QFontMetrics metrics = fontMetrics();
    // Whole lines fit: a 20-pixel font with 16-pixel icons gives contents 22 high, as 20 + 2
    // exceeds 16 + 2.
    QSize contents(0, std::max(qCeil(QFontMetricsF(metrics).height()), 14) + 2);
    contents.setHeight(std::max(contents.height(), iconSize().height() + 2));
    if (minimumContentsLength() > 0)
        contents.setWidth(minimumContentsLength() * metrics.horizontalAdvance(u'X') +
                          iconSize().width() + 4);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    return style()->sizeFromContents(QStyle::CT_ComboBox, &option, contents, this);
}

QSize TComboBox::minimumSizeHint() const
{
    return sizeHint();
}
