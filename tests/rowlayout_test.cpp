#include "display/layout/rowlayout.h"
#include "display/model/showntext.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <QTextBoundaryFinder>
#include <QTextOption>

using namespace Qt::Literals::StringLiterals;

namespace {

// GlyphRun: where the font is fixed-pitch and its face holds every character; the Windows
// suite runs offscreen under Wine, where Qt finds no font at all.
enum class Path { GlyphRun, FullEngine, EitherByFace };

struct Row
{
    const char *name;
    QByteArray bytes; // as the display holds them: UTF-8, control characters and all
    Path path;
};

// The faces a display shows its rows in: the window's (a fixed-pitch face of 13 pixels where the
// designed one is missing), the system's fixed-pitch font, and a fixed-pitch face by name, where
// Qt finds no fixed-pitch stand-in for the others (offscreen without fontconfig).
QList<QFont> displayFonts()
{
    QFont designed;
    designed.setFamilies({u"Terminal"_s});
    designed.setStyleHint(QFont::TypeWriter);
    designed.setFixedPitch(true);
    designed.setPixelSize(13);
    QFont named(u"DejaVu Sans Mono"_s);
    named.setPixelSize(13);
    return {designed, QFontDatabase::systemFont(QFontDatabase::FixedFont), named};
}

bool faceHoldsAll(const QFont &font, const QString &text)
{
    const QRawFont face = QRawFont::fromFont(font);
    return QFontInfo(font).fixedPitch() && face.isValid() &&
           std::all_of(text.begin(), text.end(),
                       [&](QChar c) { return face.supportsCharacter(c); });
}

QImage drawn(const QFont &font, int width, const std::function<void(QPainter &, QPointF)> &draw)
{
    const QFontMetrics metrics(font);
    QImage image(width, metrics.lineSpacing(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    draw(painter, QPointF(2, metrics.ascent()));
    return image;
}

// Every kind of row a device sends, drawn through the row's layout and through Qt's full text
// engine: the two images must be the same, pixel for pixel, and the width and every caret place
// the layout gives must be those QFontMetrics measures. A row with tabs is drawn and measured by
// the engine with the display's tab stops.
TEST(RowLayout, DrawsAndMeasuresEveryRowAsTheFullTextEngineDoes)
{
    const Row rows[] = {
        {"plain", "<134>Dec 17 01:48:18 router kernel: eth0 link up, 1000 Mbps", Path::GlyphRun},
        {"long", QByteArray("0123456789 abcdefghij ABCDEFGHIJ !\"#$%&'()*+,-./ ").repeated(20),
         Path::GlyphRun},
        {"tabs", "a\tb\t\tc", Path::EitherByFace},
        {"control characters",
         "nul\0soh\x01"
         "esc\x1b"
         "del\x7f"
         "cr\rlf\n"_ba,
         Path::EitherByFace},
        {"Cyrillic and Greek", "Журнал событий: Ελληνικά", Path::EitherByFace},
        {"Japanese", "日本語のログ", Path::EitherByFace},
        {"combining marks", "cafe\xcc\x81 na\xcc\x88ive n\xcc\x83", Path::FullEngine},
        {"right-to-left",
         "\xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d abc \xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7 123",
         Path::FullEngine},
        {"joiners",
         "a\xe2\x80\x8d"
         "b\xe2\x80\x8c"
         "c\xc2\xad"
         "d",
         Path::FullEngine},
    };
    for (const QFont &font : displayFonts()) {
        SCOPED_TRACE(font.toString().toStdString());
        RowLayouts layouts;
        layouts.setFont(font);
        const QFontMetrics metrics(font);
        for (qsizetype index = 0; index < qsizetype(std::size(rows)); ++index) {
            const Row &row = rows[index];
            SCOPED_TRACE(row.name);
            const QString shown = ShownText::row(row.bytes);
            const RowLayout &layout = layouts.row(index, shown);
            const bool glyphRun = QFontInfo(font).fixedPitch() &&
                                  glyphsAlone(shown, QRawFont::fromFont(font)).has_value();
            if (row.path != Path::EitherByFace) {
                EXPECT_EQ(glyphRun, row.path == Path::GlyphRun && faceHoldsAll(font, shown));
            }
            QTextOption tabs;
            tabs.setTabStopDistance(RowLayouts::tabStopOf(font));
            tabs.setWrapMode(QTextOption::NoWrap);
            const bool hasTab = shown.contains(u'\t');
            const auto advance = [&](qsizetype units) {
                return hasTab ? metrics.horizontalAdvance(shown.left(units), tabs)
                              : metrics.horizontalAdvance(shown, int(units));
            };
            const int width = advance(shown.size()) + 4;
            const QImage ours = drawn(
                font, width, [&](QPainter &painter, QPointF at) { layout.draw(painter, at); });
            const QImage engine = drawn(font, width, [&](QPainter &painter, QPointF at) {
                if (hasTab)
                    painter.drawText(QRectF(at.x(), at.y() - QFontMetricsF(font).ascent(), width,
                                            metrics.height()),
                                     shown, tabs);
                else
                    painter.drawText(at, shown);
            });
            EXPECT_TRUE(ours == engine) << "glyph run: " << glyphRun;
            EXPECT_EQ(layout.width(), advance(shown.size()));
            qsizetype units = 0;
            while (units <= shown.size() && layout.advanceTo(units) == advance(units))
                ++units;
            EXPECT_GT(units, shown.size()) << "the caret's place after " << units << " units";
            // And back: x finds a place between characters at that x (a character of no width,
            // such as a soft hyphen, leaves two), and a point just short of the next place's x
            // finds that place when nearer to it.
            QList<qsizetype> places{0};
            QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, shown);
            for (qsizetype end = finder.toNextBoundary(); end > 0; end = finder.toNextBoundary())
                places.append(end);
            const auto found = [&](int x) {
                const qsizetype unit = layout.unitAt(x);
                EXPECT_TRUE(places.contains(unit)) << "unit " << unit;
                return advance(unit);
            };
            for (qsizetype i = 0; i < places.size(); ++i) {
                const int x = advance(places[i]);
                EXPECT_EQ(found(x), x) << "unit " << places[i];
                if (i > 0 && x - advance(places[i - 1]) > 2) {
                    EXPECT_EQ(found(x - 1), x) << "unit " << places[i];
                }
            }
        }
    }
}

// A tab reaches to the next stop, every eight average character widths from the row's start; from
// a stop, to the one after. The characters before it are as wide as the face has them, which need
// not be the average (under Wine, DejaVu's average is wider than its letters). Fixed-pitch faces:
// no row ends near a stop before its tab.
TEST(RowLayout, ATabIsWhiteSpaceUpToTheNextTabStop)
{
    const struct
    {
        const char *shown;
        qsizetype unit; // of the character after the tabs
    } cases[] = {
        {"\tx", 1},           {"abc\tx", 4}, {"abcdefg\tx", 8},
        {"abcdefghi\tx", 10}, {"a\t\tx", 3}, {"abcdefghij\tx", 11},
    };
    for (const QFont &font : displayFonts()) {
        SCOPED_TRACE(font.toString().toStdString());
        RowLayouts layouts;
        layouts.setFont(font);
        const QFontMetricsF metrics(font);
        const qreal stop = RowLayouts::tabStopOf(font);
        qsizetype row = 0;
        for (const auto &c : cases) {
            SCOPED_TRACE(c.shown);
            const QString shown = QString::fromLatin1(c.shown);
            qreal x = 0;
            for (const QChar character : QStringView(shown).first(c.unit)) {
                x = character == u'\t' ? (std::floor(x / stop) + 1) * stop
                                       : x + metrics.horizontalAdvance(character);
            }
            EXPECT_NEAR(layouts.row(row++, shown).advanceTo(c.unit), x, 1);
        }
    }
}

// A row is laid out anew when its text changes, not otherwise.
TEST(RowLayout, ARowKeepsItsLayoutUntilItsTextChanges)
{
    RowLayouts layouts;
    layouts.setFont(displayFonts().first());
    const RowLayout *first = &layouts.row(3, u"first text"_s);
    EXPECT_EQ(&layouts.row(3, u"first text"_s), first);
    EXPECT_EQ(layouts.row(3, u"another"_s).text(), u"another");
    EXPECT_EQ(layouts.row(4, u"first text"_s).text(), u"first text");
}

} // namespace
