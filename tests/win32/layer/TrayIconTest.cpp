// The tray icon against a notification area that is missing, comes late, forgets the
// icon, or changes its DPI. The area is the real one behind a switch the test holds.
// Needs a display (the stage runs it under Xvfb).

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "MessagePump.h"
#include "platform/ErrorRecord.h"
#include "platform/TooltipText.h"
#include "platform/win32/HiddenWindow.h"
#include "platform/win32/Win32Dpi.h"
#include "platform/win32/Win32Picture.h"
#include "platform/win32/Win32TrayIcon.h"
#include "platform/win32/Win32Windowing.h"
#include "support/ExpectedTexts.h"

namespace tw::win32 {
namespace {

using namespace tw::test;

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// Shell_NotifyIconW while `up`, a refusal otherwise; every call is kept.
struct NotificationArea {
    // Atomic, because some tests switch it from a second thread while the icon waits in
    // IconVisible.
    std::atomic<bool> up{true};
    std::vector<DWORD> calls;
    std::vector<NOTIFYICONDATAW> records;

    // The returned function holds a pointer to this object, so the area must outlive the icon. In
    // the tests the icon is a local of the test body and the area a member of the fixture, which
    // is destroyed later.
    Win32TrayIcon::Notify Notify() {
        return [this](DWORD message, NOTIFYICONDATAW& record) {
            calls.push_back(message);
            // The copy keeps the handle in hIcon, not the picture behind it, so a picture has to
            // be measured while its handle is still valid.
            records.push_back(record);
            // While the switch is off the real area is not called at all, and the icon gets the
            // same false as from a missing area. The call has been recorded by then, so refused
            // attempts count too.
            return up && Shell_NotifyIconW(message, &record) != 0;
        };
    }
    size_t Count(DWORD message) const {
        size_t n = 0;
        for (DWORD call : calls) {
            n += call == message ? 1 : 0;
        }
        return n;
    }
};

// Whether the real notification area holds the icon of `window` with id 1.
bool IconPresent(HWND window) {
    // The flags stay zero, so the modify changes nothing and only its result matters. It goes past
    // NotificationArea, so it leaves no trace in the recorded calls.
    NOTIFYICONDATAW record{};
    record.cbSize = sizeof record;
    record.hWnd = window;
    record.uID = 1;
    return Shell_NotifyIconW(NIM_MODIFY, &record) != 0;
}

// Deletes the icon directly, so neither the Win32TrayIcon nor the recorded calls learn of it. The
// result is ignored, as the icon may already be gone.
void RemoveBehindItsBack(HWND window) {
    NOTIFYICONDATAW record{};
    record.cbSize = sizeof record;
    record.hWnd = window;
    record.uID = 1;
    Shell_NotifyIconW(NIM_DELETE, &record);
}

// Gives 0 for a null or unreadable icon, so a picture that failed to load also fails a comparison
// of sizes.
int BitmapWidth(HICON icon) {
    ICONINFO info{};
    if (icon == nullptr || !GetIconInfo(icon, &info)) {
        return 0;
    }
    BITMAP bitmap{};
    // A monochrome icon has no colour bitmap; its mask is doubled in height but has the true
    // width.
    GetObjectW(info.hbmColor != nullptr ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap);
    // GetIconInfo creates new bitmaps that the caller must delete.
    if (info.hbmColor != nullptr) {
        DeleteObject(info.hbmColor);
    }
    DeleteObject(info.hbmMask);
    return bitmap.bmWidth;
}

class TrayIconTest : public ::testing::Test {
protected:
    // Runs after the locals of the test body are gone but while the window still exists, so no
    // icon is left for the next test.
    void TearDown() override { RemoveBehindItsBack(window->Handle()); }

    // Must stay first: members are initialised in order of declaration, and the windowing takes
    // this pointer.
    std::shared_ptr<HiddenWindow> window = std::make_shared<HiddenWindow>();
    Win32Windowing windowing{window};
    NotificationArea area;
};

TEST_F(TrayIconTest, TaskbarCreatedWhileWaitingAddsTheIconAtOnce) {
    area.up = false;
    // A retry period far longer than the wait for Explorer: only its broadcast can add
    // the icon in time.
    Win32TrayIcon icon(window, area.Notify(), TrayWaiting{20000, 15000});
    icon.TrayIcon(windowing.LoadIconSmall(u"LIGHT_YELLOW"));
    const HWND target = window->Handle();
    std::thread explorer([this, target] {
        std::this_thread::sleep_for(milliseconds(500));
        // The switch goes on before the broadcast is posted; the other way round, the add that the
        // broadcast causes could still be refused.
        area.up = true;
        PostMessageW(target, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
    });
    const auto began = steady_clock::now();
    icon.IconVisible(true);
    const auto waited = steady_clock::now() - began;
    explorer.join();
    EXPECT_TRUE(IconPresent(target));
    // The broadcast comes after 500 ms. At least 400 shows that the call really waited, and less
    // than 10000 stays below the retry period of 15000.
    EXPECT_GE(waited, milliseconds(400));
    EXPECT_LT(waited, milliseconds(10000)) << "added by the retry, not by TaskbarCreated";
}

TEST_F(TrayIconTest, IconIsAddedByTheRetryWhenTheAreaComesWithoutABroadcast) {
    area.up = false;
    Win32TrayIcon icon(window, area.Notify(), TrayWaiting{20000, 100});
    icon.TrayIcon(windowing.LoadIconSmall(u"LIGHT_GREEN"));
    std::thread explorer([this] {
        std::this_thread::sleep_for(milliseconds(700));
        area.up = true;
    });
    icon.IconVisible(true);
    explorer.join();
    EXPECT_TRUE(IconPresent(window->Handle()));
    // With a retry each 100 ms and the area back after 700, about seven retries fit; asking for
    // four calls in all leaves room for a slow machine.
    EXPECT_GE(area.Count(NIM_ADD), 4u) << "the first attempt and at least three retries";
}

TEST_F(TrayIconTest, NoAreaAfterTheWaitRaisesTheSameErrorAsOnLinux) {
    area.up = false;
    Win32TrayIcon icon(window, area.Notify(), TrayWaiting{800, 100});
    icon.TrayIcon(windowing.LoadIconSmall(u"LIGHT_YELLOW"));
    try {
        icon.IconVisible(true);
        FAIL() << "no error without a notification area";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.Record().Number, kErrInvalidCall);
        EXPECT_EQ(e.Record().Description, kNoNotificationAreaText);
    }
    // A wait of 800 ms with a period of 100 has room for about eight retries, so five calls leave
    // some slack.
    EXPECT_GE(area.Count(NIM_ADD), 5u);
    EXPECT_FALSE(IconPresent(window->Handle()));
}

TEST_F(TrayIconTest, QuitWhileWaitingEndsTheWaitAndReachesTheMainLoop) {
    area.up = false;
    Win32TrayIcon icon(window, area.Notify(), TrayWaiting{20000, 100});
    // Posted before the wait begins, so the wait itself meets the quit message.
    PostQuitMessage(7);
    icon.IconVisible(true);  // returns without the icon, and without an error
    MSG msg;
    // The quit must still be in the queue with its exit code, or the main loop would never end.
    // Removing it here also keeps it from the tests that follow on this thread.
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 7u);
}

TEST_F(TrayIconTest, FailedModifyAddsTheIconAgain) {
    Win32TrayIcon icon(window, area.Notify());
    icon.TrayIcon(windowing.LoadIconSmall(u"LIGHT_GREEN"));
    icon.IconVisible(true);
    RemoveBehindItsBack(window->Handle());
    ASSERT_FALSE(IconPresent(window->Handle()));
    // Drops the calls of the first showing, so the list below holds only what the new tooltip
    // caused.
    area.calls.clear();
    icon.TipText(U16(ExpectedTooltip("10.203.1.2", ExpectedRttStatus(1, 1))));
    EXPECT_TRUE(IconPresent(window->Handle()));
    // The first modify fails because the icon is gone; the icon is then added, given its version
    // and modified once more.
    EXPECT_EQ(area.calls, (std::vector<DWORD>{NIM_MODIFY, NIM_ADD, NIM_SETVERSION, NIM_MODIFY}));
}

TEST_F(TrayIconTest, LongTooltipReachesTheAreaShortenedWithTheStatusWhole) {
    Win32TrayIcon icon(window, area.Notify());
    icon.IconVisible(true);
    const std::u16string end = U16(ExpectedTooltip(" [10.203.1.2]", ExpectedErrStatus(11010, 2)));
    // The 150 filler characters alone exceed the limit, so the text must be cut, and only the
    // filler may pay for it.
    const std::u16string tip = std::u16string(150, u'h') + end;
    icon.TipText(tip);
    ASSERT_FALSE(area.records.empty());
    const std::u16string sent = FromWide(area.records.back().szTip);
    EXPECT_EQ(sent, FitTooltip(tip, 127));
    // szTip has 128 places, one of them for the closing NUL.
    EXPECT_EQ(sent.size(), 127u);
    // One more character than the ending is compared, so the ellipsis must stand directly before
    // it.
    EXPECT_EQ(sent.substr(sent.size() - end.size() - 1), u"…" + end);
}

TEST_F(TrayIconTest, ALossLineUnderTheStatusReachesTheAreaWholeWithTheStatus) {
    Win32TrayIcon icon(window, area.Notify());
    icon.IconVisible(true);
    const std::u16string lines =
        U16(ExpectedTooltip("", ExpectedRttStatus(86400000, 999999),
                            ExpectedLossLine(95, 20, 86400000, 86400000, 86400000)));
    // The ending now includes the address and both lines with large numbers, so little of the 127
    // characters is left for the filler.
    icon.TipText(std::u16string(255, u'h') + u" [10.203.1.2]" + lines);
    ASSERT_FALSE(area.records.empty());
    const std::u16string sent = FromWide(area.records.back().szTip);
    EXPECT_LE(sent.size(), 127u);
    EXPECT_TRUE(sent.ends_with(u"… [10.203.1.2]" + lines));
}

// The colour at (9, 10) of 16 of the icon's picture, below its highlight.
COLORREF CentreColour(HICON icon) {
    ICONINFO info{};
    if (icon == nullptr || !GetIconInfo(icon, &info) || info.hbmColor == nullptr) {
        return CLR_INVALID;
    }
    BITMAP bitmap{};
    GetObjectW(info.hbmColor, sizeof bitmap, &bitmap);
    BITMAPINFO format{};
    format.bmiHeader.biSize = sizeof format.bmiHeader;
    format.bmiHeader.biWidth = bitmap.bmWidth;
    format.bmiHeader.biHeight = -bitmap.bmHeight;  // top-down
    format.bmiHeader.biPlanes = 1;
    format.bmiHeader.biBitCount = 32;
    format.bmiHeader.biCompression = BI_RGB;
    // At 32 bits a pixel the rows need no padding, so width times height values hold the picture
    // exactly.
    std::vector<uint32_t> pixels(static_cast<size_t>(bitmap.bmWidth) * bitmap.bmHeight);
    HDC screen = GetDC(nullptr);
    GetDIBits(screen, info.hbmColor, 0, bitmap.bmHeight, pixels.data(), &format, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    // The point is scaled with the picture: at 16 pixels it is row 10, column 9, index 169; at 24
    // it is row 15, column 13, index 373.
    const uint32_t bgra = pixels[static_cast<size_t>(bitmap.bmHeight * 10 / 16) * bitmap.bmWidth +
                                 bitmap.bmWidth * 9 / 16];
    // The pixel has blue in its lowest byte and COLORREF has red there, so the channels are
    // swapped: 0x00F07D0A becomes RGB(0xF0, 0x7D, 0x0A).
    return RGB((bgra >> 16) & 0xFF, (bgra >> 8) & 0xFF, bgra & 0xFF);
}

TEST_F(TrayIconTest, TheAmberLightReachesTheAreaInItsOwnColourApartFromTheYellow) {
    Win32TrayIcon icon(window, area.Notify());
    icon.TrayIcon(windowing.LoadIconSmall(u"LIGHT_YELLOW"));
    icon.IconVisible(true);
    ASSERT_FALSE(area.records.empty());
    // Read before the next picture is set, since the record holds only a handle that the icon may
    // then release.
    const COLORREF yellow = CentreColour(area.records.back().hIcon);
    icon.TrayIcon(windowing.LoadIconSmall(u"LIGHT_AMBER"));
    const COLORREF amber = CentreColour(area.records.back().hIcon);
    EXPECT_TRUE(IconPresent(window->Handle()));
    EXPECT_NEAR(GetRValue(amber), 0xF0, 40);
    EXPECT_NEAR(GetGValue(amber), 0x7D, 40);
    EXPECT_NEAR(GetBValue(amber), 0x0A, 40);
    // The two lights are told apart by green: with amber at 125, yellow needs at least 186.
    EXPECT_GT(GetGValue(yellow) - GetGValue(amber), 60) << "too close to the yellow light";
}

TEST_F(TrayIconTest, PictureFollowsTheMonitorsDpi) {
    Win32TrayIcon icon(window, area.Notify());
    icon.TrayIcon(windowing.LoadIconSmall(u"LIGHT_RED"));
    icon.IconVisible(true);
    EXPECT_EQ(BitmapWidth(area.records.front().hIcon), icon.IconSize());
    for (UINT dpi : {144u, 120u, 192u, 96u}) {
        SCOPED_TRACE(dpi);
        area.records.clear();
        // Sent, not posted, so the handler has finished before the checks. Both halves of wParam
        // carry the DPI, one for each axis.
        SendMessageW(window->Handle(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi), 0);
        const int expected = SmallIconSizeForDpi(dpi);
        EXPECT_EQ(icon.IconSize(), expected);
        // A new record is demanded only for sizes other than 16; at 16 a record is measured if
        // there is one.
        if (icon.IconSize() != 16) {
            ASSERT_FALSE(area.records.empty()) << "no new picture at " << dpi;
        }
        if (!area.records.empty()) {
            EXPECT_EQ(BitmapWidth(area.records.back().hIcon), expected);
        }
    }
    // Fixed values, because the loop compares the icon only with this same function.
    EXPECT_EQ(SmallIconSizeForDpi(96), 16);
    EXPECT_EQ(SmallIconSizeForDpi(144), 24);
}

TEST_F(TrayIconTest, LightsLoadAtEveryTraySize) {
    for (const char16_t* name :
         {u"LIGHT_YELLOW", u"LIGHT_RED", u"LIGHT_GREEN", u"LIGHT_AMBER", u"A_MAIN"}) {
        for (int size : {16, 20, 24, 32, 40, 48, 64}) {
            SCOPED_TRACE(size);
            UniqueIcon icon = LoadResourceIcon(name, size);
            // The width must match exactly, so a picture of a neighbouring size fails, and so does
            // a missing resource, whose width is 0.
            EXPECT_EQ(BitmapWidth(icon.Get()), size);
        }
    }
}

}  // namespace
}  // namespace tw::win32
