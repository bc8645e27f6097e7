// The display widget itself under random sequences of what hands and the network do to it, sent
// as Qt's events on the offscreen platform: mouse presses, double clicks held and dragged, moves
// inside and beyond the edges with the auto-scroll's ticks, releases and middle clicks; keys that
// move, select, edit, copy, paste and undo; an input method's compositions and commits, also
// replacing text around the caret; a screen reader placing the caret or the selection; lines
// arriving, also with autoclear at small limits; Clear; the focus coming and going; the wheel; a
// resize; blinks and frames.
//
// After every step the caret and the anchor lie within the text on the start of a character, and
// an accessibility client and the input method read the text, the caret and the selection as the
// display holds them. At some frames the screen, as painted bit by bit, equals the view painted
// afresh.

#include "display/view/memo.h"
#include "fuzzcheck.h"
#include "widgets/frametimer.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <fuzzer/FuzzedDataProvider.h>
#include <memory>
#include <QAbstractEventDispatcher>
#include <QAccessible>
#include <QApplication>
#include <QDeadlineTimer>
#include <QImage>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPixmap>
#include <QScreen>
#include <QStyleHints>
#include <QTextCharFormat>
#include <QTimerEvent>
#include <QWheelEvent>
#include <QWindow>
#include <string_view>

namespace {

// The caret blinks only when a step says so: its own timer is set so long that it never runs out
// during a run, so that a blink cannot fall between the two pictures that are compared.
constexpr int FlashTimeMs = 1'000'000'000;
constexpr QSize ViewSize(320, 200);
// Pictures are costly: at most this many per input.
constexpr int ScreenChecksPerInput = 3;

struct Application
{
    int argc = 1;
    char name[8] = "memo";
    char *argv[2] = {name, nullptr};
    QApplication app{argc, argv};
    FrameClock clock;
    // The window the display sits in, with another control to take the focus, and a window
    // elsewhere to take the activation.
    QWidget window;
    QLineEdit *other = new QLineEdit(&window);
    QWidget elsewhere;
};

Application *application = nullptr;

bool waitFor(const std::function<bool()> &condition)
{
    QDeadlineTimer deadline(5000);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// Sends the timer events of an object's running timers that the filter takes, as if they ran out.
template <typename Filter> void tick(QObject *object, Filter takes)
{
    const auto timers = QAbstractEventDispatcher::instance()->registeredTimers(object);
    for (const auto &timer : timers) {
        if (takes(timer.interval)) {
            QTimerEvent event(timer.timerId);
            QCoreApplication::sendEvent(object, &event);
        }
    }
}

// Bytes as they arrive: line breaks and their halves, control characters, invalid bytes, and
// characters of one to four bytes, combining marks among them.
constexpr std::string_view ArrivingPieces[] = {
    "a",
    "b",
    " ",
    "w",
    "\r\n",
    "\r",
    "\n",
    "\t",
    std::string_view("\0", 1),
    "\x7f",
    "\xc3\xa9",
    "e\xcc\x81",
    "\xcc\x81",
    "\xe2\x82\xac",
    "\xf0\x9f\x98\x80",
    "\xff",
    "\xf0\x9f",
    "word word word word word word word word word word word word word word word word word word",
};

QByteArray arrivingLine(FuzzedDataProvider &input)
{
    QByteArray line;
    for (int count = input.ConsumeIntegralInRange(0, 8); count > 0; --count) {
        const std::string_view piece = ArrivingPieces[input.ConsumeIntegralInRange<std::size_t>(
            0, std::size(ArrivingPieces) - 1)];
        line.append(piece.data(), qsizetype(piece.size()));
    }
    return line;
}

// Text as typed, pasted or composed.
constexpr std::u16string_view TypedPieces[] = {
    u"a",      u"b",      u" ",       u"\t",     u"\r\n",       u"\r",           u"\n",
    u"\u00e9", u"\u0301", u"e\u0301", u"\u20ac", u"\U0001F600", u"\u65e5\u672c",
};

QString typedText(FuzzedDataProvider &input, int most)
{
    QString text;
    for (int count = input.ConsumeIntegralInRange(0, most); count > 0; --count) {
        const std::u16string_view piece =
            TypedPieces[input.ConsumeIntegralInRange<std::size_t>(0, std::size(TypedPieces) - 1)];
        text.append(QStringView(piece.data(), qsizetype(piece.size())));
    }
    return text;
}

struct Key
{
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    // What the key types, where it types something.
    std::u16string_view text;
};

constexpr Qt::KeyboardModifiers Shift = Qt::ShiftModifier;
constexpr Qt::KeyboardModifiers Ctrl = Qt::ControlModifier;
constexpr Qt::KeyboardModifiers CtrlShift = Qt::ControlModifier | Qt::ShiftModifier;

constexpr Key Keys[] = {
    {Qt::Key_Left, {}, {}},
    {Qt::Key_Right, {}, {}},
    {Qt::Key_Up, {}, {}},
    {Qt::Key_Down, {}, {}},
    {Qt::Key_Home, {}, {}},
    {Qt::Key_End, {}, {}},
    {Qt::Key_PageUp, {}, {}},
    {Qt::Key_PageDown, {}, {}},
    {Qt::Key_Left, Shift, {}},
    {Qt::Key_Right, Shift, {}},
    {Qt::Key_Up, Shift, {}},
    {Qt::Key_Down, Shift, {}},
    {Qt::Key_Home, Shift, {}},
    {Qt::Key_End, Shift, {}},
    {Qt::Key_PageUp, Shift, {}},
    {Qt::Key_PageDown, Shift, {}},
    {Qt::Key_Left, Ctrl, {}},
    {Qt::Key_Right, Ctrl, {}},
    {Qt::Key_Home, Ctrl, {}},
    {Qt::Key_End, Ctrl, {}},
    {Qt::Key_Left, CtrlShift, {}},
    {Qt::Key_Right, CtrlShift, {}},
    {Qt::Key_Home, CtrlShift, {}},
    {Qt::Key_End, CtrlShift, {}},
    {Qt::Key_Backspace, {}, u"\b"},
    {Qt::Key_Delete, {}, u"\x7f"},
    {Qt::Key_Backspace, Ctrl, {}},
    {Qt::Key_Delete, Ctrl, {}},
    {Qt::Key_Return, {}, u"\r"},
    {Qt::Key_Enter, {}, u"\r"},
    {Qt::Key_Return, Ctrl, {}},
    {Qt::Key_Tab, {}, u"\t"},
    {Qt::Key_C, Ctrl, {}},
    {Qt::Key_X, Ctrl, {}},
    {Qt::Key_V, Ctrl, {}},
    {Qt::Key_Z, Ctrl, {}},
    {Qt::Key_A, Ctrl, {}},
    {Qt::Key_S, Qt::AltModifier, u"s"},
    {Qt::Key_A, {}, u"a"},
    {Qt::Key_Space, {}, u" "},
    {Qt::Key_Eacute, {}, u"\u00e9"},
    {Qt::Key_unknown, {}, u"\u0301"},
    {Qt::Key_unknown, {}, u"\U0001F600"},
};

QPoint pointIn(FuzzedDataProvider &input, const QWidget *view)
{
    // Within the view mostly, beyond each edge at times.
    const int x = input.ConsumeIntegralInRange(-40, view->width() + 40);
    const int y = input.ConsumeIntegralInRange(-40, view->height() + 40);
    return {x, y};
}

// The shown text as accessibility clients read it, found from the rows on their own: one line feed
// per line break, control characters other than the tab as their pictures.
QString shownText(const LineStore &lines)
{
    QString text;
    for (qsizetype row = 0; row < lines.rowCount(); ++row) {
        if (row > 0)
            text.append(u'\n');
        for (QChar c : QString::fromUtf8(lines.row(row)))
            text.append(c.unicode() < 0x20 && c != u'\t' ? QChar(0x2400 + c.unicode())
                        : c.unicode() == 0x7f            ? QChar(0x2421)
                                                         : c);
    }
    return text;
}

void checkPosition(const LineStore &lines, TextPosition at)
{
    check(at.line >= 0 && at.line < lines.rowCount(), "a position beyond the last line");
    const QByteArrayView row = lines.row(at.line);
    check(at.column >= 0 && at.column <= row.size(), "a position beyond its line");
    check(row.first(at.column).isValidUtf8(), "a position inside a character");
}

qsizetype offsetOf(const LineStore &lines, TextPosition at)
{
    qsizetype offset = 0;
    for (qsizetype row = 0; row < at.line; ++row)
        offset += QString::fromUtf8(lines.row(row)).size() + 1;
    return offset + QString::fromUtf8(lines.row(at.line).first(at.column)).size();
}

class Session
{
public:
    Session()
    {
        memo = std::make_unique<Memo>(application->clock, &application->window);
        memo->setGeometry(QRect(QPoint(8, 8), ViewSize));
        memo->show();
        memo->setFocus();
    }

    ~Session()
    {
        memo.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void step(FuzzedDataProvider &input);
    void checkPositions() const;
    void frame(bool look);

private:
    void mouse(QEvent::Type type, Qt::MouseButton button, QPoint at,
               Qt::KeyboardModifiers modifiers = {});
    void key(const Key &key);
    void inputMethod(FuzzedDataProvider &input);
    void arrive(const QByteArray &line);
    void accessibleClient(FuzzedDataProvider &input);
    void focus(int where);

    std::unique_ptr<Memo> memo;
    Qt::MouseButtons held;
    QPoint pointer;
    int screenChecks = 0;
};

void Session::mouse(QEvent::Type type, Qt::MouseButton button, QPoint at,
                    Qt::KeyboardModifiers modifiers)
{
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick)
        held |= button;
    else if (type == QEvent::MouseButtonRelease)
        held &= ~button;
    pointer = at;
    QWidget *view = memo->viewport();
    QMouseEvent event(type, at, view->mapToGlobal(at), button, held, modifiers);
    QApplication::sendEvent(view, &event);
}

// Keys go where the system sends them: to the control with the focus.
void Session::key(const Key &key)
{
    QWidget *target = QApplication::focusWidget();
    if (!target)
        return;
    const QString text = QString::fromUtf16(key.text.data(), qsizetype(key.text.size()));
    for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        QKeyEvent event(type, key.key, key.modifiers, text);
        QApplication::sendEvent(target, &event);
    }
}

// A method sends its events to the control with the focus.
void Session::inputMethod(FuzzedDataProvider &input)
{
    if (!memo->hasFocus())
        return;
    if (input.ConsumeBool()) {
        const QString composing = typedText(input, 3);
        QList<QInputMethodEvent::Attribute> attributes;
        if (input.ConsumeBool()) {
            QTextCharFormat format;
            format.setFontUnderline(true);
            const int from = input.ConsumeIntegralInRange(0, int(composing.size()));
            attributes.append({QInputMethodEvent::TextFormat, from,
                               input.ConsumeIntegralInRange(0, int(composing.size()) - from),
                               format});
        }
        attributes.append({QInputMethodEvent::Cursor,
                           input.ConsumeIntegralInRange(0, int(composing.size())),
                           input.ConsumeIntegralInRange(0, 1)});
        QInputMethodEvent event(composing, attributes);
        QApplication::sendEvent(memo.get(), &event);
    } else {
        const QString committed = typedText(input, 3);
        // The range replaced lies around the caret, in the text the method was given.
        const int from = input.ConsumeIntegralInRange(-4, 2);
        const int length = input.ConsumeIntegralInRange(0, 4);
        QInputMethodEvent event;
        event.setCommitString(committed, from, length);
        QApplication::sendEvent(memo.get(), &event);
    }
}

// As the window adds a received line, its text following the display's rule.
void Session::arrive(const QByteArray &line)
{
    const QString before = memo->text();
    memo->addLine(line);
    const QString added = QString::fromUtf8(line);
    const QString lineBreak = QStringLiteral("\r\n");
    const QString expected = before.isEmpty() || before.endsWith(lineBreak)
                                 ? before + added + lineBreak
                                 : before + lineBreak + (added.isEmpty() ? lineBreak : added);
    check(memo->text() == expected, "an added line is not where the rule puts it");
}

// A screen reader moves the caret or selects, at offsets of the text as it last read it, which
// may have changed meanwhile.
void Session::accessibleClient(FuzzedDataProvider &input)
{
    QAccessibleTextInterface *text =
        QAccessible::queryAccessibleInterface(memo.get())->textInterface();
    const int count = text->characterCount();
    const int start = input.ConsumeIntegralInRange(-1, count + 2);
    const int end = input.ConsumeIntegralInRange(-1, count + 2);
    switch (input.ConsumeIntegralInRange(0, 2)) {
    case 0:
        text->setCursorPosition(start);
        break;
    case 1:
        text->setSelection(0, start, end);
        break;
    default:
        text->removeSelection(0);
        break;
    }
}

void Session::focus(int where)
{
    Application &a = *application;
    switch (where) {
    case 0:
        memo->setFocus(Qt::MouseFocusReason);
        break;
    case 1:
        a.other->setFocus(Qt::TabFocusReason);
        break;
    case 2:
        memo->clearFocus();
        break;
    case 3:
        // Another window is activated, and this one again.
        a.elsewhere.activateWindow();
        check(waitFor([&] { return !a.window.isActiveWindow(); }), "the window stays active");
        a.window.activateWindow();
        check(waitFor([&] { return a.window.isActiveWindow(); }), "the window stays inactive");
        break;
    default:
        break;
    }
}

void Session::step(FuzzedDataProvider &input)
{
    QWidget *view = memo->viewport();
    switch (input.ConsumeIntegralInRange(0, 15)) {
    case 0: {
        const Qt::MouseButton button =
            input.ConsumeBool() ? Qt::LeftButton
                                : (input.ConsumeBool() ? Qt::MiddleButton : Qt::RightButton);
        const QPoint at = pointIn(input, view);
        const Qt::KeyboardModifiers modifiers = input.ConsumeBool() ? Shift : Qt::NoModifier;
        if (!held.testFlag(button))
            mouse(QEvent::MouseButtonPress, button, at, modifiers);
        break;
    }
    case 1:
        // A double click, its second press held.
        if (!held.testFlag(Qt::LeftButton)) {
            const QPoint at = pointIn(input, view);
            mouse(QEvent::MouseButtonPress, Qt::LeftButton, at);
            mouse(QEvent::MouseButtonRelease, Qt::LeftButton, at);
            mouse(QEvent::MouseButtonPress, Qt::LeftButton, at);
            mouse(QEvent::MouseButtonDblClick, Qt::LeftButton, at);
        }
        break;
    case 2:
        mouse(QEvent::MouseMove, Qt::NoButton, pointIn(input, view));
        break;
    case 3:
        for (const Qt::MouseButton button : {Qt::LeftButton, Qt::MiddleButton, Qt::RightButton}) {
            if (held.testFlag(button)) {
                mouse(QEvent::MouseButtonRelease, button,
                      input.ConsumeBool() ? pointer : pointIn(input, view));
                break;
            }
        }
        break;
    case 4:
        // The auto-scroll's tick; the blink's timer is the one that never runs out.
        tick(memo.get(), [](int interval) { return interval < FlashTimeMs / 2; });
        break;
    case 5:
        key(Keys[input.ConsumeIntegralInRange<std::size_t>(0, std::size(Keys) - 1)]);
        break;
    case 6:
        inputMethod(input);
        break;
    case 7:
        arrive(arrivingLine(input));
        break;
    case 8: {
        // Autoclear, as the window does it before it adds a received line.
        const int limit = input.ConsumeIntegralInRange(0, 6);
        if (memo->lineCount() > limit)
            memo->clear();
        arrive(arrivingLine(input));
        break;
    }
    case 9:
        memo->clear();
        check(memo->text().isEmpty() && !memo->textBuffer().hasSelection() &&
                  memo->textBuffer().caret() == TextPosition{},
              "the text or the caret stays after clearing");
        break;
    case 10:
        focus(input.ConsumeIntegralInRange(0, 3));
        break;
    case 11:
        accessibleClient(input);
        break;
    case 12: {
        const bool sideways = input.ConsumeBool();
        const int delta = input.ConsumeBool() ? 120 : -120;
        const QPoint angle = sideways ? QPoint(delta, 0) : QPoint(0, delta);
        const QPoint at = view->rect().center();
        QWheelEvent event(at, view->mapToGlobal(at), {}, angle, held, {}, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view, &event);
        break;
    }
    case 13: {
        const int width = input.ConsumeIntegralInRange(40, ViewSize.width());
        memo->resize(width, input.ConsumeIntegralInRange(40, ViewSize.height()));
        break;
    }
    case 14:
        tick(memo.get(), [](int interval) { return interval >= FlashTimeMs / 2; });
        break;
    default:
        frame(input.ConsumeBool());
        break;
    }
}

void Session::checkPositions() const
{
    const TextBuffer &buffer = memo->textBuffer();
    const LineStore &lines = buffer.lines();
    checkPosition(lines, buffer.caret());
    checkPosition(lines, buffer.anchor());

    const QString shown = shownText(lines);
    const qsizetype caret = offsetOf(lines, buffer.caret());
    QAccessibleTextInterface *text =
        QAccessible::queryAccessibleInterface(memo.get())->textInterface();
    check(text->characterCount() == shown.size(), "clients count another length");
    check(text->text(0, int(shown.size())) == shown, "clients read another text");
    check(text->cursorPosition() == caret, "clients read the caret elsewhere");
    int start = 0;
    int end = 0;
    text->selection(0, &start, &end);
    if (buffer.hasSelection())
        check(text->selectionCount() == 1 && start == offsetOf(lines, buffer.selectionStart()) &&
                  end == offsetOf(lines, buffer.selectionEnd()),
              "clients read another selection");
    else
        check(text->selectionCount() == 0, "clients read a selection where there is none");

    // The input method reads the caret's row.
    const QString row = memo->inputMethodQuery(Qt::ImSurroundingText).toString();
    check(row == QString::fromUtf8(lines.row(buffer.caret().line)),
          "the input method reads another row");
    const int cursor = memo->inputMethodQuery(Qt::ImCursorPosition).toInt();
    const int anchor = memo->inputMethodQuery(Qt::ImAnchorPosition).toInt();
    check(cursor >= 0 && cursor <= row.size() && anchor >= 0 && anchor <= row.size(),
          "the input method reads a place beyond the row");
    check(memo->inputMethodQuery(Qt::ImCurrentSelection).toString() ==
              row.mid(std::min(cursor, anchor), std::abs(cursor - anchor)),
          "the input method reads another selection");
}

// The clock's tick, and the repaints it asks for.
void Session::frame(bool look)
{
    tick(&application->clock, [](int) { return true; });
    if (!look || screenChecks >= ScreenChecksPerInput)
        return;
    ++screenChecks;
    QWidget *view = memo->viewport();
    QWidget *window = view->window();
    const auto painted = [&] {
        const QPoint at = view->mapTo(window, QPoint(0, 0));
        const QImage onScreen =
            view->screen()
                ->grabWindow(window->winId(), at.x(), at.y(), view->width(), view->height())
                .toImage()
                .convertToFormat(QImage::Format_RGB32);
        return onScreen == view->grab().toImage().convertToFormat(QImage::Format_RGB32);
    };
    check(waitFor(painted), "the screen shows other than the view painted afresh");
}

} // namespace

// The system's font library keeps what it parsed and matched in memory that nothing points to
// by the time the leak checker looks (Qt's font engines for fallback fonts hand it patterns they
// do not free): not the display's leaks.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    application = new Application;
    QGuiApplication::styleHints()->setCursorFlashTime(FlashTimeMs);
    Application &a = *application;
    a.window.resize(ViewSize + QSize(16, 60));
    a.other->setGeometry(8, ViewSize.height() + 16, 100, 24);
    a.elsewhere.resize(100, 100);
    a.elsewhere.show();
    a.window.show();
    a.window.activateWindow();
    check(
        waitFor([&] { return a.window.isActiveWindow() && a.window.windowHandle()->isExposed(); }),
        "the window is not shown");
    // The faces for each script are found once, here, rather than by the first input that shows
    // the script.
    Memo memo(a.clock, &a.window);
    memo.resize(ViewSize);
    memo.show();
    for (const std::string_view piece : ArrivingPieces)
        memo.addLine(QByteArray(piece.data(), qsizetype(piece.size())));
    for (const std::u16string_view piece : TypedPieces)
        memo.addLine(QStringView(piece.data(), qsizetype(piece.size())).toUtf8());
    for (qsizetype row = 0; row < memo.textBuffer().lines().rowCount(); ++row) {
        memo.select({row, 0}, {row, 0});
        memo.viewport()->grab();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    Session session;
    while (input.remaining_bytes() > 0) {
        session.step(input);
        session.checkPositions();
    }
    session.frame(true);
    return 0;
}
