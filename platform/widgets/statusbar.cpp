/*
 * Keeps a text, a tool tip and change marks for each panel in parallel lists, and draws the panels
 * in one widget. A new text is stored at once and then takes two separate paths. One marks the
 * panel unpainted and asks the frame timer for a callback, which updates the areas the old and new
 * texts cover. The other, taken while accessibility is active, announces the first panel directly
 * and leaves the others marked for a shared timer.
 */
#include "statusbar.h"

#include "frametimer.h"
#include "statusbar_accessible.h"

#include <QAccessible>
#include <qdrawutil.h>
#include <QHelpEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QSizeGrip>
#include <QStyle>
#include <QToolTip>
#include <utility>

namespace {

// How often changes of the panels after the first reach accessibility clients at most.
constexpr int AnnounceIntervalMs = 250;

} // namespace

StatusBar::StatusBar(QList<int> panelWidths, QWidget *parent)
    : QWidget(parent), widths(std::move(panelWidths)), grip(new QSizeGrip(this)),
      frames(new FrameTimer(this, [this] { repaintChangedPanels(); }))
{
    // The last panel has no width of its own, hence one entry more than there are widths. The
    // lists must stay equally long: panelCount() is the size of texts, yet its range serves to
    // index all of them.
    texts.resize(widths.size() + 1);
    toolTips.resize(widths.size() + 1);
    unannounced.resize(widths.size() + 1);
    unpainted.resize(widths.size() + 1);
    paintedExtents.resize(widths.size() + 1);
    StatusBarAccessible::install();
    // Qt no longer erases the background before painting, so paintEvent must fill the whole
    // exposed area itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(true);
}

void StatusBar::setPanelText(int panel, const QString &text)
{
    if (panel < 0 || panel >= panelCount() || texts[panel] == text)
        return;
    // Must run before the new text is stored, since textExtent measures the stored one. Going from
    // A to B to C within a frame keeps the extent of A, the text still on the screen.
    if (!std::exchange(unpainted[panel], true))
        paintedExtents[panel] = textExtent(panel);
    texts[panel] = text;
    frames->request();
    if (!QAccessible::isActive())
        return;
    if (panel == 0) {
        announceText(panel);
    } else {
        unannounced[panel] = true;
        // A running timer is left alone; restarting it at each change would put the announcement
        // off for as long as changes keep coming.
        if (!announceTimer.isActive())
            announceTimer.start(AnnounceIntervalMs, this);
    }
}

// A status bar tells of a new message as a change of its name; each panel is named by its text.
void StatusBar::announceText(int panel)
{
    QAccessibleEvent panelEvent(this, QAccessible::NameChanged);
    panelEvent.setChild(panel);
    QAccessible::updateAccessibility(&panelEvent);
    if (panel == 0) {
        QAccessibleEvent barEvent(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&barEvent);
    }
}

void StatusBar::repaintChangedPanels()
{
    for (int panel = 0; panel < panelCount(); ++panel) {
        // Only where the text was and is: the size grip over the last panel's end is repainted
        // only when a text reaches under it.
        if (std::exchange(unpainted[panel], false))
            update(paintedExtents[panel] | textExtent(panel));
    }
}

void StatusBar::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != announceTimer.timerId()) {
        QWidget::timerEvent(event);
        return;
    }
    // The timer would repeat otherwise; the next change starts it again.
    announceTimer.stop();
    for (int panel = 0; panel < panelCount(); ++panel) {
        // The mark is cleared first, so it goes even when no client is active any more.
        if (std::exchange(unannounced[panel], false) && QAccessible::isActive())
            announceText(panel);
    }
}

void StatusBar::setPanelToolTip(int panel, const QString &toolTip)
{
    if (panel >= 0 && panel < panelCount())
        toolTips[panel] = toolTip;
}

QRect StatusBar::panelRect(int panel) const
{
    // With widths 100 and 50 in a bar 400 wide, panel 1 spans 100 to 150 and panel 2 the remaining
    // 250. In a bar narrower than 150, panel 2 gets width 0.
    int left = 0;
    for (int i = 0; i < panel && i < widths.size(); ++i)
        left += widths[i];
    const int right = panel < widths.size() ? left + widths[panel] : width();
    return QRect(left, 0, qMax(0, right - left), height());
}

QRect StatusBar::panelTextRect(int panel) const
{
    return panelRect(panel).adjusted(2, 0, -4, 0);
}

QRect StatusBar::textExtent(int panel) const
{
    const QRect area = panelTextRect(panel);
    // A glyph may reach a pixel or two beyond its advance.
    const int width = fontMetrics().horizontalAdvance(texts[panel]) + 4;
    return QStyle::alignedRect(layoutDirection(), Qt::AlignCenter, QSize(width, area.height()),
                               area) &
           area;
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
        // Leaves a gap of two pixels after each panel; panelTextRect's margins put the text two
        // pixels inside this frame on both sides.
        const QRect rect = panelRect(panel).adjusted(0, 0, -2, 0);
        if (!rect.intersects(event->rect()))
            continue;
        qDrawShadePanel(&painter, rect, palette(), true, 1);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(panelTextRect(panel), Qt::AlignCenter | Qt::TextSingleLine, texts[panel]);
    }
}

void StatusBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const QSize size = grip->sizeHint().boundedTo(QSize(height(), height()));
    grip->setGeometry(width() - size.width(), height() - size.height(), size.width(),
                      size.height());
}
