/*
 * Draws buttons, fields, editable drop-down boxes and tooltips in the colours of a look, and
 * leaves everything else to the base style. Each drawing override picks a face by the widget's
 * state and hands it to one shared routine that fills and rims it. The rectangle and size
 * overrides use the same paddings, so what is measured, laid out and painted agrees; a padding
 * changed in one place must change in the others. Calls between them go through proxy(), so a
 * style wrapped around this one is still asked.
 */
#include "unVisualStyle.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleOption>
#include <QWidget>
#include <algorithm>

namespace {

// Every rim is one pixel; inside it, the room that text and pictures keep from it.
constexpr int Rim = 1;
constexpr int ButtonPaddingX = 8;
constexpr int ButtonPaddingY = 2;
constexpr int FieldPaddingX = 3;
// A tool button's picture keeps no room beyond its rim, but Qt sizes it three pixels larger.
constexpr int ToolButtonExtra = 3;
constexpr int ToolTipPaddingX = 8;
constexpr int ToolTipPaddingY = 6;
// The drop-down part of a box, its parting line included.
constexpr int DropDownWidth = 16 + Rim;

using TFace = TVisualStyle::TFace;

// A face filled from top to bottom inside its rim; a missing colour draws nothing of that part.
void DrawFace(QPainter &painter, const QRect &rect, const TFace &face, int radius,
              Qt::PenStyle rimStyle = Qt::SolidLine)
{
    // The painter belongs to the caller, which goes on drawing with it, so hint, brush and pen are
    // put back at the end.
    painter.save();
    // Through the middle of the outermost pixels, so a one-pixel rim stays sharp; a dotted one
    // is drawn without smoothing, dot by dot.
    const QRectF box =
        face.rim.isValid() ? QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5) : QRectF(rect);
    painter.setRenderHint(QPainter::Antialiasing, radius > 0 && rimStyle == Qt::SolidLine);
    if (face.top.isValid()) {
        QLinearGradient fill(box.topLeft(), box.bottomLeft());
        fill.setColorAt(0, face.top);
        // With a top colour alone the fill is flat; a bottom colour without a top is not drawn.
        fill.setColorAt(1, face.bottom.isValid() ? face.bottom : face.top);
        painter.setBrush(fill);
    } else {
        painter.setBrush(Qt::NoBrush);
    }
    if (face.rim.isValid()) {
        QPen pen(face.rim, Rim, rimStyle);
        // A cosmetic pen keeps its width when the painter is scaled.
        pen.setCosmetic(true);
        painter.setPen(pen);
    } else {
        painter.setPen(Qt::NoPen);
    }
    // The corners' radius is the outer edge's; the rim's line runs half a pixel inside it.
    const qreal corner = face.rim.isValid() ? std::max<qreal>(0, radius - 0.5) : radius;
    // A 20 by 10 rectangle with a rim and radius 4 is drawn as a 19 by 9 box, half a pixel in,
    // with corners of 3.5.
    painter.drawRoundedRect(box, corner, corner);
    painter.restore();
}

bool Enabled(const QStyleOption &option)
{
    return option.state & QStyle::State_Enabled;
}

bool Hovered(const QStyleOption &option)
{
    return Enabled(option) && (option.state & QStyle::State_MouseOver);
}

// A checked button counts as pressed for as long as it stays checked.
bool Pressed(const QStyleOption &option)
{
    return option.state & (QStyle::State_Sunken | QStyle::State_On);
}

bool Focused(const QStyleOption &option)
{
    return option.state & QStyle::State_HasFocus;
}

// A text field's face, and that of a drop-down box around its text: the base inside a rim.
TFace FieldFace(const TVisualStyle::TLook &look, const QStyleOption &option)
{
    const QColor base = option.palette.color(QPalette::Base);
    return {Focused(option) ? look.fieldFocusRim : look.fieldRim, base, base};
}

} // namespace

TVisualStyle::TVisualStyle(QStyle *base, const TLook &look) : QProxyStyle(base), m_look(look) {}

// The tooltip's label is a private class of Qt, so it can only be recognised by its class name.
void TVisualStyle::polish(QWidget *widget)
{
    QProxyStyle::polish(widget);
    // Tooltips keep room around their text inside the rim.
    if (widget->inherits("QTipLabel"))
        widget->setContentsMargins(ToolTipPaddingX, ToolTipPaddingY, ToolTipPaddingX,
                                   ToolTipPaddingY);
}

void TVisualStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option,
                                 QPainter *painter, const QWidget *widget) const
{
    switch (element) {
    case PE_PanelButtonCommand:
        if (qstyleoption_cast<const QStyleOptionButton *>(option)) {
            // The press is tested first, since a button held down is usually under the mouse as
            // well.
            TFace face = Pressed(*option)   ? m_look.buttonPressed
                         : Hovered(*option) ? m_look.buttonHover
                                            : m_look.button;
            // The rim is chosen apart from the fill and replaces the one that came with the face.
            // A focused button under the mouse so has the hover fill but the focus rim, and a
            // disabled one has the disabled rim whatever else holds.
            face.rim = !Enabled(*option)  ? m_look.buttonDisabledRim
                       : Focused(*option) ? m_look.buttonFocusRim
                       : Hovered(*option) ? m_look.buttonHover.rim
                                          : m_look.button.rim;
            DrawFace(*painter, option->rect, face, m_look.buttonRadius);
            return;
        }
        break;
    case PE_PanelLineEdit:
        if (const auto *frame = qstyleoption_cast<const QStyleOptionFrame *>(option);
            frame && frame->lineWidth > 0) {
            DrawFace(*painter, option->rect, FieldFace(m_look, *option), m_look.fieldRadius);
            return;
        }
        break; // inside a drop-down box, which draws the rim
    case PE_PanelTipLabel: {
        const QColor base = option->palette.color(QPalette::ToolTipBase);
        DrawFace(*painter, option->rect, {m_look.toolTipRim, base, base}, 0);
        return;
    }
    default:
        break;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void TVisualStyle::drawControl(ControlElement element, const QStyleOption *option,
                               QPainter *painter, const QWidget *widget) const
{
    if (element == CE_PushButton) {
        if (const auto *button = qstyleoption_cast<const QStyleOptionButton *>(option)) {
            // The rim shows the focus: no focus frame inside it.
            proxy()->drawPrimitive(PE_PanelButtonCommand, button, painter, widget);
            // The option is const and still describes the whole button, so a copy carries the
            // smaller rectangle to the label.
            QStyleOptionButton label = *button;
            label.rect = proxy()->subElementRect(SE_PushButtonContents, button, widget);
            proxy()->drawControl(CE_PushButtonLabel, &label, painter, widget);
            return;
        }
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

void TVisualStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex *option,
                                      QPainter *painter, const QWidget *widget) const
{
    switch (control) {
    case CC_ToolButton:
        if (const auto *button = qstyleoption_cast<const QStyleOptionToolButton *>(option);
            button && !(button->features & QStyleOptionToolButton::MenuButtonPopup)) {
            // At rest the face has no colours at all, so nothing is painted and the toolbar shows
            // through.
            TFace face = Pressed(*option)   ? m_look.toolPressed
                         : Hovered(*option) ? m_look.toolHover
                                            : TFace{};
            Qt::PenStyle rimStyle = Qt::SolidLine;
            // Focus changes only the rim, so a focused button at rest is a dotted outline without
            // a fill.
            if (Focused(*option)) {
                face.rim = m_look.toolFocusRim;
                rimStyle = Qt::DotLine;
            }
            DrawFace(*painter, option->rect, face, m_look.toolRadius, rimStyle);
            QStyleOptionToolButton label = *button;
            label.rect = option->rect.adjusted(Rim, Rim, -Rim, -Rim);
            proxy()->drawControl(CE_ToolButtonLabel, &label, painter, widget);
            return;
        }
        break;
    case CC_ComboBox:
        if (const auto *box = qstyleoption_cast<const QStyleOptionComboBox *>(option);
            box && box->editable) {
            DrawFace(*painter, option->rect, FieldFace(m_look, *option), m_look.fieldRadius);
            const QRect dropDown =
                proxy()->subControlRect(CC_ComboBox, box, SC_ComboBoxArrow, widget);
            TFace part = m_look.dropDown;
            // Without a rim the fill covers the part's full rectangle. That lies inside the box's
            // own rim, which was drawn first and stays visible.
            part.rim = QColor(); // the parting line only
            DrawFace(*painter, dropDown, part, 0);
            painter->save();
            painter->setPen(m_look.dropDown.rim);
            painter->drawLine(dropDown.topLeft(), dropDown.bottomLeft());
            painter->restore();
            return;
        }
        break;
    default:
        break;
    }
    QProxyStyle::drawComplexControl(control, option, painter, widget);
}

QRect TVisualStyle::subControlRect(ComplexControl control, const QStyleOptionComplex *option,
                                   SubControl subControl, const QWidget *widget) const
{
    if (control == CC_ComboBox) {
        if (const auto *box = qstyleoption_cast<const QStyleOptionComboBox *>(option);
            box && box->editable) {
            // The drop-down part sits at the right inside the rim; the text keeps its room from
            // the rim and from that part.
            const QRect inside = option->rect.adjusted(Rim, Rim, -Rim, -Rim);
            const QRect dropDown(inside.right() + 1 - DropDownWidth, inside.top(), DropDownWidth,
                                 inside.height());
            // A box 200 by 24 at the origin has its inside at 1 to 198 across. The drop-down part
            // is 17 wide and starts at 198 + 1 - 17 = 182; the text runs from 4 to 178, three
            // pixels clear of both.
            QRect result;
            switch (subControl) {
            case SC_ComboBoxArrow:
                result = dropDown;
                break;
            case SC_ComboBoxEditField:
                result = QRect(QPoint(inside.left() + FieldPaddingX, inside.top()),
                               QPoint(dropDown.left() - 1 - FieldPaddingX, inside.bottom()));
                break;
            case SC_ComboBoxFrame:
                result = option->rect;
                break;
            default:
                // Returned as it is: Qt's styles mirror their own answer for right-to-left
                // layouts, and mirroring twice would undo it.
                return QProxyStyle::subControlRect(control, option, subControl, widget);
            }
            return visualRect(option->direction, option->rect, result);
        }
    }
    return QProxyStyle::subControlRect(control, option, subControl, widget);
}

QRect TVisualStyle::subElementRect(SubElement element, const QStyleOption *option,
                                   const QWidget *widget) const
{
    switch (element) {
    // A button 80 by 24 leaves 62 by 18 for its label. CT_PushButton adds the same 18 and 6 to the
    // label's size, so the two must stay each other's inverse.
    case SE_PushButtonContents:
        return option->rect.adjusted(Rim + ButtonPaddingX, Rim + ButtonPaddingY,
                                     -(Rim + ButtonPaddingX), -(Rim + ButtonPaddingY));
    case SE_LineEditContents:
        if (const auto *frame = qstyleoption_cast<const QStyleOptionFrame *>(option);
            frame && frame->lineWidth > 0)
            return visualRect(
                option->direction, option->rect,
                option->rect.adjusted(Rim + FieldPaddingX, Rim, -(Rim + FieldPaddingX), -Rim));
        break;
    default:
        break;
    }
    return QProxyStyle::subElementRect(element, option, widget);
}

QSize TVisualStyle::sizeFromContents(ContentsType type, const QStyleOption *option,
                                     const QSize &size, const QWidget *widget) const
{
    switch (type) {
    case CT_PushButton:
        return size + QSize(2 * (Rim + ButtonPaddingX), 2 * (Rim + ButtonPaddingY));
    // Contents of 24 by 24 become 29 by 29: two for the rim and three for Qt's extra.
    case CT_ToolButton:
        return size + QSize(2 * Rim + ToolButtonExtra, 2 * Rim + ToolButtonExtra);
    case CT_LineEdit:
        if (const auto *frame = qstyleoption_cast<const QStyleOptionFrame *>(option);
            frame && frame->lineWidth > 0)
            return size + QSize(2 * (Rim + FieldPaddingX), 2 * Rim);
        break;
    default:
        break;
    }
    // Drop-down boxes get their size here too, from the base style, although their parts are laid
    // out by this one.
    return QProxyStyle::sizeFromContents(type, option, size, widget);
}

int TVisualStyle::pixelMetric(PixelMetric metric, const QStyleOption *option,
                              const QWidget *widget) const
{
    switch (metric) {
    // Qt moves a button's label by these amounts while it is down; zero keeps it still.
    case PM_ButtonShiftHorizontal:
    case PM_ButtonShiftVertical:
        return 0; // a pressed button shows it by its face
    default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
}
