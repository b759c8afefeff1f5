#pragma once

#include <QComboBox>

// An editable drop-down box, as the forms have it: its text is typed, or picked from its list.
// The list's view is made when the list first opens: QComboBox's own editable mode and its size
// policies make it at once, and with it the accessibility bridge, while the window is built
// and before the engine can be asked for the start page. Its size never depends on its items,
// so a long list is never walked to size the box (for 100,000 addresses that takes a second).
class TComboBox final : public QComboBox
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TComboBox)

public:
    explicit TComboBox(QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
};
