#include "system/codepage.h"

#include <gtest/gtest.h>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

using namespace Qt::Literals::StringLiterals;

namespace {

// Text and bytes in the system code page convert as the system itself converts them: the log
// file holds the same bytes a Windows program of the platform would write, and a settings file
// without a mark reads back as the system reads it.
#ifdef Q_OS_WIN
QByteArray systemEncode(const QString &text)
{
    const auto *wide = reinterpret_cast<const wchar_t *>(text.utf16());
    const int size =
        WideCharToMultiByte(CP_ACP, 0, wide, int(text.size()), nullptr, 0, nullptr, nullptr);
    QByteArray bytes(size, Qt::Uninitialized);
    WideCharToMultiByte(CP_ACP, 0, wide, int(text.size()), bytes.data(), size, nullptr, nullptr);
    return bytes;
}

QString systemDecode(const QByteArray &bytes)
{
    const int size =
        MultiByteToWideChar(CP_ACP, 0, bytes.constData(), int(bytes.size()), nullptr, 0);
    QString text(size, Qt::Uninitialized);
    MultiByteToWideChar(CP_ACP, 0, bytes.constData(), int(bytes.size()),
                        reinterpret_cast<wchar_t *>(text.data()), size);
    return text;
}

TEST(SystemCodePage, ConvertsAsTheAnsiCodePageOfWindows)
{
    RecordProperty("code_page", int(GetACP()));
    EXPECT_EQ(SystemCodePage::isUtf8(), GetACP() == CP_UTF8);
    for (const QString &text : {u"plain ascii"_s, u"Größe € – “quoted”"_s, u"Ωμέγα Жж 漢字"_s}) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(SystemCodePage::encode(text), systemEncode(text));
    }
    QByteArray everyByte;
    for (int byte = 1; byte < 256; ++byte)
        everyByte += char(byte);
    EXPECT_EQ(SystemCodePage::decode(everyByte), systemDecode(everyByte));
}

// Western European, Cyrillic and UTF-8.
TEST(SystemCodePage, KnownCodePagesGiveTheirOwnBytes)
{
    if (GetACP() == 1252) {
        EXPECT_EQ(SystemCodePage::encode(u"Größe €"_s), "Gr\xF6\xDF"
                                                        "e \x80");
        EXPECT_EQ(SystemCodePage::decode("\x80\xE4\x9C"), u"€äœ"_s);
    } else if (GetACP() == 1251) {
        EXPECT_EQ(SystemCodePage::encode(u"Жж €"_s), "\xC6\xE6 \x88");
        EXPECT_EQ(SystemCodePage::decode("\xC6\xE6\x88"), u"Жж€"_s);
    } else if (GetACP() == CP_UTF8) {
        EXPECT_EQ(SystemCodePage::encode(u"Größe €"_s), u"Größe €"_s.toUtf8());
        EXPECT_EQ(SystemCodePage::decode("\xE2\x82\xAC\xFF"), u"€\uFFFD"_s);
    } else {
        GTEST_SKIP() << "no bytes are known here for the system code page " << GetACP();
    }
}
#else
TEST(SystemCodePage, IsUtf8OutsideWindows)
{
    EXPECT_TRUE(SystemCodePage::isUtf8());
    EXPECT_EQ(SystemCodePage::encode(u"Größe €"_s), u"Größe €"_s.toUtf8());
    EXPECT_EQ(SystemCodePage::decode("\xE2\x82\xAC\xFF"), u"€\uFFFD"_s);
}
#endif

} // namespace
