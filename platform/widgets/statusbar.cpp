#include "statusbar.h"

#include <qdrawutil.h>
#include <QHelpEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QSizeGrip>
#include <QStyle>
#include <QToolTip>

StatusBar::StatusBar(QList<int> panelWidths, QWidget *parent)
    : QWidget(parent), widths(std::move(panelWidths)), grip(new QSizeGrip(this))
{
    texts.resize(widths.size() + 1);
    toolTips.resize(widths.size() + 1);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(true);
}

void StatusBar::setPanelText(int panel, const QString &text)
{
    if (panel < 0 || panel >= panelCount() || texts[panel] == text)
        return;
    texts[panel] = text;
    update(panelRect(panel));
}

void StatusBar::setPanelToolTip(int panel, const QString &toolTip)
{
    if (panel >= 0 && panel < panelCount())
        toolTips[panel] = toolTip;
}

QRect StatusBar::panelRect(int panel) const
{
    int left = 0;
    for (int i = 0; i < panel && i < widths.size(); ++i)
        left += widths[i];
    const int right = panel < widths.size() ? left + widths[panel] : width();
    return QRect(left, 0, qMax(0, right - left), height());
}

bool StatusBar::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto *help = static_cast<QHelpEvent *>(event);
        for (int panel = 0; panel < panelCount(); ++panel) {
            if (panelRect(panel).contains(help->pos()) && !toolTips[panel].isEmpty()) {
                QToolTip::showText(help->globalPos(), toolTips[panel], this, panelRect(panel));
                return true;
            }
        }
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    return QWidget::event(event);
}

void StatusBar::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), palette().window());
    for (int panel = 0; panel < panelCount(); ++panel) {
        const QRect rect = panelRect(panel).adjusted(0, 0, -2, 0);
        if (!rect.intersects(event->rect()))
            continue;
        qDrawShadePanel(&painter, rect, palette(), true, 1);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(rect.adjusted(2, 0, -2, 0), Qt::AlignCenter | Qt::TextSingleLine,
                         texts[panel]);
    }
}

void StatusBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const QSize size = grip->sizeHint().boundedTo(QSize(height(), height()));
    grip->setGeometry(width() - size.width(), height() - size.height(), size.width(),
                      size.height());
}
