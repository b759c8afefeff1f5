#pragma once

#include <QLabel>

// A label that reports clicks, so a form can bind a click handler to it by name. With
// AutoSize it keeps its top-left corner and takes the size of its text in the font actually
// used, so a stand-in for a missing font never cuts the text off.
class TLabel final : public QLabel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TLabel)
    Q_PROPERTY(bool AutoSize READ AutoSize WRITE SetAutoSize)

public:
    explicit TLabel(QWidget *parent = nullptr);

    bool AutoSize() const { return m_autoSize; }
    void SetAutoSize(bool autoSize);

signals:
    void clicked();

protected:
    bool event(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool m_pressed = false;
    bool m_autoSize = false;
};
