#pragma once

#include <QColor>
#include <QProxyStyle>

// A visual style's look over one of Qt's styles (Fusion for "Sky 2"): the base draws as the
// palette says, this draws what a palette cannot say, the push buttons', tool buttons' and
// text fields' rims, gradients and rounded corners, and sizes them as the base would with
// those rims. A style sheet would say the same, but Qt's style sheet engine then takes every
// control of every window through its rules, and its own drawing with them, for the program's
// whole life; and a style sheet's font no longer reaches the controls inside.
class TVisualStyle final : public QProxyStyle
{
    Q_OBJECT

public:
    // A face: its rim and its fill, from top to bottom.
    struct TFace
    {
        QColor rim;
        QColor top;
        QColor bottom;
    };

    struct TLook
    {
        // Push buttons: at rest, under the mouse, held down; the rim alone when they have the
        // focus or are disabled.
        TFace button;
        TFace buttonHover;
        TFace buttonPressed;
        QColor buttonFocusRim;
        QColor buttonDisabledRim;
        int buttonRadius = 0;
        // Tool buttons: nothing at rest, a face under the mouse and held down, a dotted rim when
        // they have the focus.
        TFace toolHover;
        TFace toolPressed;
        QColor toolFocusRim;
        int toolRadius = 0;
        // Text fields and drop-down boxes: the palette's base inside a rim; the drop-down part
        // of a box has a face of its own, parted from the text by a line.
        QColor fieldRim;
        QColor fieldFocusRim;
        int fieldRadius = 0;
        TFace dropDown;
        // The rim of tooltips.
        QColor toolTipRim;
    };

    // Takes the base style over.
    TVisualStyle(QStyle *base, const TLook &look);

    void polish(QWidget *widget) override;
    using QProxyStyle::polish;
    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option,
                            QPainter *painter, const QWidget *widget = nullptr) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex *option,
                         SubControl subControl, const QWidget *widget = nullptr) const override;
    QRect subElementRect(SubElement element, const QStyleOption *option,
                         const QWidget *widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                           const QWidget *widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption *option = nullptr,
                    const QWidget *widget = nullptr) const override;

private:
    TLook m_look;
};
