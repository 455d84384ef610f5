/*
 * Paints an option button in two passes: the style draws the indicator with the caption emptied,
 * then the caption is drawn word-wrapped beside it.
 */
#include "presentation/wrapping_radio_button.h"

#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace quorvane {

void WrappingRadioButton::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    const QString caption = option.text;
    option.text.clear();
    painter.drawControl(QStyle::CE_RadioButton, option);

    const QRect indicator = style()->subElementRect(QStyle::SE_RadioButtonIndicator, &option, this);
    const int gap = style()->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, &option, this);
    QRect textRect = rect();
    // The caption starts one pixel past the indicator's right edge plus the style's label spacing,
    // and wraps within the button's width.
    textRect.setLeft(indicator.right() + 1 + gap);
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, caption);
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = painter.boundingRect(textRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                                          caption);
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
}

bool WrappingRadioButton::hitButton(const QPoint& pos) const {
    // Any point of the rectangle toggles the button, including wrapped lines below the first.
    return rect().contains(pos);
}

}  // namespace quorvane
