#pragma once

#include <QLabel>

// A label that reports clicks, so a form can bind a click handler to it by name.
class TLabel final : public QLabel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TLabel)

public:
    explicit TLabel(QWidget *parent = nullptr);

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool m_pressed = false;
};
