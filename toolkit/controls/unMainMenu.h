#pragma once

#include <QWidget>

// A form's main menu without entries, as the browser window's: it shows nothing, not even an
// empty bar, so it is no more than its place in the form. Qt's menu bar is never made for it:
// its overflow button alone loads every picture format's plugin. The form leaves it out of
// what a reader is told.
class TMainMenu final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TMainMenu)

public:
    explicit TMainMenu(QWidget *parent = nullptr);
};
