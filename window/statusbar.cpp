/*
 * Draws text panels whose changes are collected until the next frame. A setter notes where the old
 * text stands, stores the new text or source and requests a frame; showChanges() then invalidates
 * the old and new text areas and announces pending changes to accessibility clients. Painting uses
 * the stored text, which for a panel with a source is refreshed by the frame, not by the paint
 * event.
 */
#include "statusbar.h"

#include "statusbar_accessible.h"
#include "widgets/frametimer.h"

#include <algorithm>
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

// How often changes of the panels other than the urgent one reach accessibility clients at most.
constexpr int AnnounceIntervalMs = 250;

} // namespace

StatusBar::StatusBar(FrameClock &clock, const QList<int> &panelWidths, QWidget *parent)
    : QWidget(parent), panels(panelWidths.size() + 1), grip(new QSizeGrip(this)),
      frames(new FrameTimer(clock, this, [this] { showChanges(); }))
{
    // Widths of 100 and 50 make three panels; the last keeps width 0 here and gets its extent from
    // panelRect().
    for (int panel = 0; panel < panelWidths.size(); ++panel)
        panels[panel].width = panelWidths[panel];
    StatusBarAccessible::install();
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(true);
}

QString StatusBar::panelText(int panel) const
{
    // An index out of range gives an empty text, which also covers an urgent panel of -1.
    if (panel < 0 || panel >= panelCount())
        return {};
    return panels[panel].source ? panels[panel].source() : panels[panel].text;
}

void StatusBar::setPanelText(int panel, const QString &text)
{
    if (panel < 0 || panel >= panelCount())
        return;
    Panel &changed = panels[panel];
    // With a source, the stored text is just what the last frame made of it, so an equal text must
    // still go on and end the source.
    if (!changed.source && changed.text == text)
        return;
    // Comes before the assignment, because textExtent() measures the stored text.
    keepPaintedExtent(panel);
    changed.source = nullptr;
    changed.text = text;
    showChange(panel);
}

void StatusBar::setPanelTextSource(int panel, std::function<QString()> source)
{
    if (panel < 0 || panel >= panelCount())
        return;
    keepPaintedExtent(panel);
    panels[panel].source = std::move(source);
    showChange(panel);
}

void StatusBar::keepPaintedExtent(int panel)
{
    // Only the first change since the last frame records the extent: the texts of later changes
    // may be replaced before they are ever drawn. paintEvent() adds those that were.
    if (!std::exchange(panels[panel].unpainted, true))
        panels[panel].paintedExtent = textExtent(panel);
}

void StatusBar::showChange(int panel)
{
    frames->request();
    if (!QAccessible::isActive())
        return;
    if (panel == urgent)
        announceText(panel);
    else
        panels[panel].unannounced = true;
}

// A status bar tells of a new message as a change of its name; each panel is named by its text.
void StatusBar::announceText(int panel)
{
    QAccessibleEvent panelEvent(this, QAccessible::NameChanged);
    panelEvent.setChild(panel);
    QAccessible::updateAccessibility(&panelEvent);
    if (panel == urgent) {
        QAccessibleEvent barEvent(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&barEvent);
    }
}

void StatusBar::showChanges()
{
    repaintChangedPanels();
    announceChangedPanels();
}

void StatusBar::repaintChangedPanels()
{
    for (int panel = 0; panel < panelCount(); ++panel) {
        // Only where the text was and is: the size grip over the last panel's end is repainted
        // only when a text reaches under it.
        Panel &changed = panels[panel];
        if (std::exchange(changed.unpainted, false)) {
            // The source's result is stored before textExtent() measures it, and paintEvent() then
            // draws the same string.
            if (changed.source)
                changed.text = changed.source();
            update(changed.paintedExtent | textExtent(panel));
        }
    }
}

// Changes that come sooner after the last announcement wait for a later frame.
void StatusBar::announceChangedPanels()
{
    if (std::none_of(panels.cbegin(), panels.cend(),
                     [](const Panel &panel) { return panel.unannounced; }))
        return;
    // Example: 100 ms after the last announcement the flags stay set and another frame is
    // requested; once more than 250 ms have passed, the pending panels are announced in one go.
    if (lastAnnounced.isValid() && !lastAnnounced.hasExpired(AnnounceIntervalMs)) {
        frames->request();
        return;
    }
    lastAnnounced.start();
    for (int panel = 0; panel < panelCount(); ++panel) {
        // The flag is cleared even if no client listens any more, so that it does not keep
        // requesting frames.
        if (std::exchange(panels[panel].unannounced, false) && QAccessible::isActive())
            announceText(panel);
    }
}

void StatusBar::setPanelToolTip(int panel, const QString &toolTip)
{
    if (panel >= 0 && panel < panelCount())
        panels[panel].toolTip = toolTip;
}

QRect StatusBar::panelRect(int panel) const
{
    int left = 0;
    // Example: with widths 100 and 50 in a bar 400 wide, panel 1 starts at 100 and the last panel
    // at 150, 250 wide. In a bar narrower than 150 the last panel's width is 0, not negative.
    for (int i = 0; i < panel && i < panelCount() - 1; ++i)
        left += panels[i].width;
    const int right = panel < panelCount() - 1 ? left + panels[panel].width : width();
    return QRect(left, 0, qMax(0, right - left), height());
}

QRect StatusBar::panelTextRect(int panel) const
{
    // The frame drawn by paintEvent() ends 2 pixels before the panel does, so the text stays 2
    // pixels inside it on both sides.
    return panelRect(panel).adjusted(2, 0, -4, 0);
}

QRect StatusBar::textExtent(int panel) const
{
    const QRect area = panelTextRect(panel);
    // A glyph may reach a pixel or two beyond its advance.
    const int width = fontMetrics().horizontalAdvance(panels[panel].text) + 4;
    return QStyle::alignedRect(layoutDirection(), Qt::AlignCenter, QSize(width, area.height()),
                               area) &
           area;
}

bool StatusBar::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto *help = static_cast<QHelpEvent *>(event);
        for (int panel = 0; panel < panelCount(); ++panel) {
            if (panelRect(panel).contains(help->pos()) && !panelToolTip(panel).isEmpty()) {
                QToolTip::showText(help->globalPos(), panelToolTip(panel), this, panelRect(panel));
                return true;
            }
        }
        // Over a panel without a tool tip, one left from a neighbouring panel goes away. The
        // ignored event can pass on to the parent widget.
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
        // What this paint shows of a text the next frame is still to repaint.
        if (panels[panel].unpainted)
            panels[panel].paintedExtent |= textExtent(panel) & event->rect();
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(panelTextRect(panel), Qt::AlignCenter | Qt::TextSingleLine,
                         panels[panel].text);
    }
}

void StatusBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The grip is at most as wide and as tall as the bar is high, and sits in the bottom right
    // corner.
    const QSize size = grip->sizeHint().boundedTo(QSize(height(), height()));
    grip->setGeometry(width() - size.width(), height() - size.height(), size.width(),
                      size.height());
}
