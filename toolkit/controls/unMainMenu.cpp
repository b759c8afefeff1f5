/*
 * Hides itself when built, and stays hidden when its parent is shown.
 */
#include "unMainMenu.h"

TMainMenu::TMainMenu(QWidget *parent) : QWidget(parent)
{
    hide();
}
