#pragma once

#include <functional>
#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QWidget>

class FrameClock;
class FrameTimer;
class QSizeGrip;

// A status bar of text panels side by side, each text centred; the last panel reaches to the
// right end, where a size grip sits. A text may change thousands of times a second: it is read
// back at once, but reaches the screen once a frame of the window's clock, and only the changed
// panels' text areas are repainted.
//
// Accessibility clients read the panels through StatusBarAccessible. Changes of the urgent
// panel, such as one showing the state, reach them at once; those of the others, which may come
// with every datagram, at most a few times a second, with the frames: not while the window is
// hidden.
class StatusBar : public QWidget
{
    Q_OBJECT
public:
    // The widths of all panels but the last, in pixels at 96 dots per inch.
    StatusBar(FrameClock &clock, const QList<int> &panelWidths, QWidget *parent = nullptr);

    int panelCount() const { return int(panels.size()); }
    QString panelText(int panel) const;
    void setPanelText(int panel, const QString &text);
    // For a text that may change with every datagram, such as counts: the panel shows what the
    // function returns, made when the panel is repainted and whenever its text is read, rather
    // than at every change. Each call counts as a change; setPanelText() ends it.
    void setPanelTextSource(int panel, std::function<QString()> source);
    QString panelToolTip(int panel) const { return panels.value(panel).toolTip; }
    void setPanelToolTip(int panel, const QString &toolTip);
    // The panel whose changes reach accessibility clients at once and that names the bar, such
    // as one showing the state; none (-1) at first.
    int urgentPanel() const { return urgent; }
    void setUrgentPanel(int panel) { urgent = panel; }
    // The panel's rectangle in the bar's coordinates, and the part of it the text is centred in.
    QRect panelRect(int panel) const;
    QRect panelTextRect(int panel) const;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Panel
    {
        // Unused by the last panel, which reaches to the right end.
        int width = 0;
        // With a source, the text it made for the last repaint.
        QString text;
        std::function<QString()> source;
        QString toolTip;
        bool unannounced = false;
        bool unpainted = false;
        // Where texts on the screen were drawn, while it waits for a frame: the text the last
        // frame showed, and any text a paint by other means showed since.
        QRect paintedExtent;
    };

    // Before the panel's text changes: where the text was drawn is repainted with the next frame.
    void keepPaintedExtent(int panel);
    // After it changed: schedules that frame and, where clients listen, the announcement.
    void showChange(int panel);
    void announceText(int panel);
    void showChanges();
    void repaintChangedPanels();
    void announceChangedPanels();
    // Where the panel's text is drawn: centred in the panel's text area and cut at its ends.
    QRect textExtent(int panel) const;

    QList<Panel> panels;
    int urgent = -1;
    QSizeGrip *grip;
    QElapsedTimer lastAnnounced;
    FrameTimer *frames;
};
