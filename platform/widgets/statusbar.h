#pragma once

#include <QBasicTimer>
#include <QString>
#include <QStringList>
#include <QWidget>

class FrameTimer;
class QSizeGrip;

// A status bar of text panels side by side, each text centred; the last panel reaches to the
// right end, where a size grip sits. A text may change thousands of times a second: it is read
// back at once, but reaches the screen once a frame, and only the changed panels' text areas
// are repainted.
//
// Accessibility clients read the panels through StatusBarAccessible and are told of a changed
// first panel at once, since it shows the state; changes of the others, which may come with
// every datagram, reach them at most a few times a second.
class StatusBar : public QWidget
{
    Q_OBJECT
public:
    // The widths of all panels but the last, in pixels at 96 dots per inch.
    explicit StatusBar(QList<int> panelWidths, QWidget *parent = nullptr);

    int panelCount() const { return int(texts.size()); }
    QString panelText(int panel) const { return texts.value(panel); }
    void setPanelText(int panel, const QString &text);
    QString panelToolTip(int panel) const { return toolTips.value(panel); }
    void setPanelToolTip(int panel, const QString &toolTip);
    // The panel's rectangle in the bar's coordinates, and the part of it the text is centred in.
    QRect panelRect(int panel) const;
    QRect panelTextRect(int panel) const;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    void announceText(int panel);
    void repaintChangedPanels();
    // Where the panel's text is drawn: centred in the panel's text area and cut at its ends.
    QRect textExtent(int panel) const;

    QList<int> widths;
    QStringList texts;
    QStringList toolTips;
    QSizeGrip *grip;
    QList<bool> unannounced;
    QBasicTimer announceTimer;
    QList<bool> unpainted;
    // Where each panel's text on the screen was drawn, while it waits for a frame.
    QList<QRect> paintedExtents;
    FrameTimer *frames;
};
