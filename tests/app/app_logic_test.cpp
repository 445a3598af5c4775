// The window's plain logic: the tick's decisions over a step, the code refresh with the
// clipboard that follows a copied code, the options on a real store, the resize check, the row
// layout and colours, the header texts and the start-up checks.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>

#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/app_options.h"
#include "app/clock_line.h"
#include "app/code_list.h"
#include "app/code_refresh.h"
#include "app/code_row_layout.h"
#include "app/display_check.h"
#include "app/header_texts.h"
#include "app/resize_check.h"
#include "app/tick_state.h"
#include "otp/datetime.h"
#include "platform/process_hardening.h"
#include "platform/quit_signals.h"
#include "storage/kv_registry_calls.h"
#include "storage/site_vault.h"
#include "tests/storage/store_test_support.h"
#include "testing/test_locales.h"

namespace ketl {
namespace {

using ::ketl::testing::TempFolder;

// A moment given as Unix seconds, in the window's date-time form.
double At(long double unixSeconds) { return UnixSecondsToDateTime(unixSeconds); }

// 1,700,000,010 is the start of a step (it divides by 30).
constexpr long double kStepStart = 1'700'000'010.0L;

// The bar counts hundredths of a second and truncates rather than rounds, so 29.995 s gives 2999;
// 30.0 s wraps to 0 in the following step.
TEST(StepPointTest, PositionInTheStep) {
    struct Case {
        const char* name;
        long double offset;  // seconds after a step start
        int32_t bar;
        bool warning;
        int64_t stepDelta;
    };
    // The warning starts exactly at 25.0 s: 24.99 s is still off and 25.0 s is already on, and it
    // stays on until the step ends.
    const Case cases[] = {
        {"step start", 0.0L, 0, false, 0},
        {"one second in", 1.0L, 100, false, 0},
        {"just before warning", 24.99L, 2499, false, 0},
        {"warning begins at 25.0", 25.0L, 2500, true, 0},
        {"one second before the end", 29.0L, 2900, true, 0},
        {"last hundredth", 29.995L, 2999, true, 0},
        {"next step", 30.0L, 0, false, 1},
    };
    // The step number is the count of whole 30 s periods since the Unix epoch; for 1,700,000,010
    // that is 56,666,667.
    const int64_t firstStep = static_cast<int64_t>(kStepStart / 30);
    for (const Case& c : cases) {
        const StepPoint point = StepPointAt(At(kStepStart + c.offset));
        EXPECT_EQ(point.BarPosition, c.bar) << c.name;
        EXPECT_EQ(point.Warning, c.warning) << c.name;
        EXPECT_EQ(point.Step, firstStep + c.stepDelta) << c.name;
        // Whatever the offset, Elapsed stays in the half-open range from 0 to 30.
        EXPECT_GE(point.Elapsed, 0) << c.name;
        EXPECT_LT(point.Elapsed, 30) << c.name;
    }
}

// One tick a second from 20 s into a step to 7 s into the next: the codes are recomputed at the
// first tick and at the boundary only; the warning flips on at 25 s and off at the boundary.
TEST(TickStateTest, OneStepBoundary) {
    TTickState state;
    std::vector<int> recomputedAt;
    std::vector<int> repaintedAt;
    int barChanges = 0;
    for (int second = 20; second <= 37; ++second) {
        const TickActions actions = state.Tick(At(kStepStart + second), "clock");
        if (actions.RecomputeCodes) recomputedAt.push_back(second);
        if (actions.RepaintList) repaintedAt.push_back(second);
        if (actions.SetBarPosition) ++barChanges;
        // The same text "clock" is passed at every tick, so only the first tick has a clock text
        // to set.
        EXPECT_EQ(actions.SetClockText, second == 20) << "second " << second;
        EXPECT_EQ(state.Warning(), second >= 25 && second < 30) << "second " << second;
    }
    EXPECT_EQ(recomputedAt, (std::vector<int>{20, 30}));
    // Seconds 21 to 24 need no repaint; 25 repaints for the warning colour, and 30 repaints for
    // the new codes with the warning off.
    EXPECT_EQ(repaintedAt, (std::vector<int>{25, 30}));
    // Each tick is a new whole second, so the bar moves at all 18 ticks from 20 to 37.
    EXPECT_EQ(barChanges, 18);
}

TEST(TickStateTest, SameMomentChangesNothingAndResetForcesRecompute) {
    TTickState state;
    const double t = At(kStepStart + 3.5L);
    state.Tick(t, "Tue, Dec 8, 3:26:30 am");
    // The same moment with the same text leaves the state nothing to change.
    const TickActions again = state.Tick(t, "Tue, Dec 8, 3:26:30 am");
    EXPECT_FALSE(again.SetClockText);
    EXPECT_FALSE(again.SetBarPosition);
    EXPECT_FALSE(again.RepaintList);
    EXPECT_FALSE(again.RecomputeCodes);

    // A new text alone is enough to set the clock line, though the moment and the step are
    // unchanged.
    EXPECT_TRUE(state.Tick(t, "Tue, Dec 8, 3:26:31 am").SetClockText);
    // After ResetStep the step no longer counts as computed, so the very same moment asks for
    // codes again.
    state.ResetStep();
    EXPECT_TRUE(state.Tick(t, "Tue, Dec 8, 3:26:31 am").RecomputeCodes);
}

// A code source that hands out codes from a table and counts its calls.
struct TableSource {
    // The keys are what a row passes as its secret; an unknown key throws, which stands for a
    // secret that does not decrypt.
    std::map<std::string, std::string> codes;  // secret bytes -> code
    int calls = 0;
    CodeSource Source() {
        // The lambda captures this, so the TableSource must outlive every use of the returned
        // source.
        return [this](std::string_view secret) {
            ++calls;
            const auto found = codes.find(std::string(secret));
            if (found == codes.end()) throw std::runtime_error("does not decrypt");
            return found->second;
        };
    }
};

TEST(RefreshCodesTest, ClipboardFollowsACopiedCode) {
    struct Case {
        const char* name;
        std::string clipboard;
        std::optional<std::string> expected;
    };
    // Rows in list order: A 111111 -> 211111, B 222222 -> 322222, C 111111 -> 411111 (same old
    // code as A), D "" -> 500000 (never computed).
    const Case cases[] = {
        {"code of B", "222222", "322222"},
        {"code shared by A and C: the last row wins", "111111", "411111"},
        {"other text left alone", "hello", std::nullopt},
        {"code with a blank left alone", "222222 ", std::nullopt},
        {"empty clipboard", "", std::nullopt},
    };
    for (const Case& c : cases) {
        TCodeList rows;
        rows.Add({"A", "a", "111111"});
        rows.Add({"B", "b", "222222"});
        rows.Add({"C", "c", "111111"});
        rows.Add({"D", "d", ""});
        // Row D's old code is empty, and the empty-clipboard case shows that an empty clipboard
        // does not match it.
        TableSource source{{{"a", "211111"}, {"b", "322222"}, {"c", "411111"}, {"d", "500000"}}};
        std::string clipboard = c.clipboard;
        const CodeRefresh refresh = RefreshCodes(rows, source.Source(), clipboard);
        EXPECT_EQ(refresh.NewClipboard, c.expected) << c.name;
        EXPECT_TRUE(clipboard.empty()) << c.name << ": the clipboard copy is wiped";
        // Every row is computed exactly once, including the row with no code yet; a clipboard
        // match never cuts the pass short.
        EXPECT_EQ(source.calls, 4) << c.name;
        EXPECT_EQ(rows.Row(3).Code, "500000") << c.name;
    }
}

TEST(RefreshCodesTest, FailingRowShowsErrorAndOnlyChangedRowsAreReported) {
    TCodeList rows;
    rows.Add({"Bank", "bank", "123456"});
    rows.Add({"Broken", "garbage", ""});
    rows.Add({"Mail", "mail", "654321"});
    // There is no entry for "garbage", so the source throws for the middle row.
    TableSource source{{{"bank", "123456"}, {"mail", "000001"}}};
    std::string clipboard;
    const CodeRefresh refresh = RefreshCodes(rows, source.Source(), clipboard);
    EXPECT_EQ(rows.Row(0).Code, "123456");
    EXPECT_EQ(rows.Row(1).Code, "Error");
    EXPECT_EQ(rows.Row(2).Code, "000001");
    // Row 1 goes from "" to "Error" and row 2 from 654321 to 000001; row 0 keeps 123456 and is
    // left out.
    EXPECT_EQ(refresh.ChangedRows, (std::vector<size_t>{1, 2}));

    // "Error" copied from the broken row is followed like any code.
    std::string copied = "Error";
    source.codes["garbage"] = "777777";
    // The clipboard matches the old text "Error" of row 1, so that row's new code 777777 is
    // offered.
    EXPECT_EQ(RefreshCodes(rows, source.Source(), copied).NewClipboard, "777777");
}

TEST(RefreshCodesTest, EmptyListReadsNothing) {
    TCodeList rows;
    TableSource source;
    std::string clipboard = "123456";
    // With no rows the source is never called, and nothing is reported as changed or offered for
    // the clipboard.
    const CodeRefresh refresh = RefreshCodes(rows, source.Source(), clipboard);
    EXPECT_EQ(source.calls, 0);
    EXPECT_FALSE(refresh.NewClipboard);
    EXPECT_TRUE(refresh.ChangedRows.empty());
}

TEST(CodeListTest, RowsSortedWithoutRegardToCase) {
    TCodeList rows;
    // "mail" is added before "Mail", yet "Mail" comes first in the result, so rows equal apart
    // from case are not kept in the order they were added.
    for (const char* name : {"mail", "Bank", "zeta", "alpha", "Mail", "beta"}) rows.Add({name, "", ""});
    std::vector<std::string> names;
    for (size_t i = 0; i < rows.Count(); ++i) names.push_back(rows.Row(i).Name);
    EXPECT_EQ(names, (std::vector<std::string>{"alpha", "Bank", "beta", "Mail", "mail", "zeta"}));
    // PlaceOf ignores case: "BETA" finds the third row, index 2.
    EXPECT_EQ(rows.PlaceOf("BETA"), 2u);
}

class OptionsTest : public ::testing::Test {
protected:
    // folder_ is declared before root_, so the folder exists when the store file inside it is
    // opened, and it is removed only after root_ is gone.
    TempFolder folder_;
    RegRoot root_{TKvStore::Open(folder_.File("store.sqlite")), HKEY_CURRENT_USER};
};

TEST_F(OptionsTest, StoredValuesAndDefaults) {
    const AppOptions defaults = ReadAppOptions(root_);
    // With nothing stored, MinimizeOnDblClick is the only option that is on.
    EXPECT_TRUE(defaults.MinimizeOnDblClick);
    EXPECT_FALSE(defaults.HideCodes);
    EXPECT_FALSE(defaults.SmallText);
    // Full-size rows are 40 px high; small text makes them 20 px.
    EXPECT_EQ(RowHeight(defaults), 40);

    struct Case {
        int32_t stored;
        bool on;
    };
    // Positive stored values read as on, and zero or negative ones as off: 2 is on and -1 is off,
    // for each of the three options.
    for (const Case c : {Case{0, false}, Case{1, true}, Case{2, true}, Case{-1, false}}) {
        for (const AppOption option : {AppOption::MinimizeOnDblClick, AppOption::HideCodes, AppOption::SmallText}) {
            ASSERT_TRUE(WriteRegInteger(root_, kAppKeyPath, OptionValueName(option), c.stored));
            EXPECT_EQ(ReadAppOptions(root_).Get(option), c.on)
                << OptionValueName(option) << " stored as " << c.stored;
        }
    }
    // A value of another type counts as missing.
    ASSERT_TRUE(WriteRegString(root_, kAppKeyPath, "MinimizeOnDblClick", "0"));
    // The string "0" is ignored, so the option keeps its default of on instead of reading as off.
    EXPECT_TRUE(ReadAppOptions(root_).MinimizeOnDblClick);
}

TEST_F(OptionsTest, ToggleStoresAtOnce) {
    AppOptions options = ReadAppOptions(root_);
    for (const AppOption option : {AppOption::MinimizeOnDblClick, AppOption::HideCodes, AppOption::SmallText}) {
        const bool before = options.Get(option);
        EXPECT_EQ(ToggleAppOption(options, root_, option), !before) << OptionValueName(option);
        // The default 99 would show if nothing had been written; the stored value is 1 when the
        // option went on and 0 when it went off.
        EXPECT_EQ(ReadRegInteger(root_, kAppKeyPath, OptionValueName(option), 99), before ? 0 : 1)
            << OptionValueName(option);
        EXPECT_EQ(ReadAppOptions(root_).Get(option), !before) << OptionValueName(option);
    }
    // All three options started from their defaults, so SmallText is now on and rows are 20 px
    // high.
    EXPECT_EQ(RowHeight(options), 20);
}

TEST(ResizeCheckTest, RepaintsOnlyWhenWidthOrFitChanges) {
    // No rows fit even into an empty client area.
    EXPECT_TRUE(AllRowsFit(0, 40, 0));
    // Five rows of 40 px fill 200 px exactly and still fit; six rows need 240 px and do not.
    EXPECT_TRUE(AllRowsFit(5, 40, 200));
    EXPECT_FALSE(AllRowsFit(6, 40, 200));

    TResizeCheck check(209);
    // The constructor takes only the width, so the first call always reports a change.
    EXPECT_TRUE(check.NeedsRepaint(209, true)) << "the fit is unknown before the first check";
    EXPECT_FALSE(check.NeedsRepaint(209, true)) << "nothing changed";
    // The width is the same but the rows no longer fit, and the change of fit alone is enough for
    // a repaint.
    EXPECT_TRUE(check.NeedsRepaint(209, false)) << "a scroll bar appears";
    // A new width alone also repaints, and repeating that width does not.
    EXPECT_TRUE(check.NeedsRepaint(240, false)) << "wider";
    EXPECT_FALSE(check.NeedsRepaint(240, false));
}

TEST(RowLayoutTest, PlacesOfCodeAndName) {
    // cut narrows the row by 4 px on each side, to the 192 px a name may take before it is
    // clipped.
    const Rect rect{0, 40, 200, 40};
    const Rect cut{4, 42, 192, 36};
    struct Case {
        const char* name;
        bool small;
        int codeWidth;
        int nameWidth;
        TextPlace code;
        TextPlace siteName;
    };
    // Large text centres each text by integer division: a code of 81 px starts at (200 - 81) / 2 =
    // 59 and a name of 51 px at 74. A name of 192 px still gets the whole row as its clip, while
    // one of 193 px gets cut. Small text right-aligns the code 5 px from the edge, at 200 - 5 - 50
    // = 145, and ends the name's clip 5 px before the code, at width 140. Without a code the clip
    // runs to width 190.
    const Case cases[] = {
        {"centred", false, 81, 50, {59, 43, rect}, {75, 63, rect}},
        {"odd widths truncate", false, 80, 51, {60, 43, rect}, {74, 63, rect}},
        {"name exactly row width - 8 is centred", false, 80, 192, {60, 43, rect}, {4, 63, rect}},
        {"wider name cut at the frame", false, 80, 193, {60, 43, rect}, {4, 63, cut}},
        {"small text: the name ends where the code begins", true, 50, 300, {145, 43, rect}, {5, 43, {0, 40, 140, 40}}},
        {"small text without a code", true, 0, 30, {195, 43, rect}, {5, 43, {0, 40, 190, 40}}},
    };
    for (const Case& c : cases) {
        const RowLayout layout = LayoutCodeRow(rect, c.small, c.codeWidth, c.nameWidth);
        EXPECT_EQ(layout.Code, c.code) << c.name;
        EXPECT_EQ(layout.Name, c.siteName) << c.name;
        // The frame depends neither on the text size nor on the widths.
        EXPECT_EQ(layout.Frame, (Rect{2, 42, 196, 37})) << c.name;
        EXPECT_EQ(layout.Corner, c.small ? 5 : 9) << c.name;
        // Only small text limits the name's width; large text marks no limit with -1.
        EXPECT_EQ(layout.NameMaxWidth, c.small ? layout.Name.Clip.right() - 5 : -1) << c.name;
    }
}

TEST(RowLayoutTest, ColoursAndShownCode) {
    // The palette is given in this order: highlight fill, highlighted text, normal text.
    const RowPalette palette{{0, 0, 200}, {255, 255, 254}, {1, 2, 3}};
    // Unselected rows are white and use the normal text colour, or dark red (127, 0, 0) during the
    // warning.
    EXPECT_EQ(RowColoursFor(false, false, palette), (RowColours{{255, 255, 255}, {1, 2, 3}}));
    EXPECT_EQ(RowColoursFor(false, true, palette), (RowColours{{255, 255, 255}, {127, 0, 0}}));
    // Selected rows take the highlight and its text colour, or light red (255, 208, 208) during
    // the warning.
    EXPECT_EQ(RowColoursFor(true, false, palette), (RowColours{{0, 0, 200}, {255, 255, 254}}));
    EXPECT_EQ(RowColoursFor(true, true, palette), (RowColours{{0, 0, 200}, {255, 208, 208}}));

    // The arguments are code, hide and selected: a hidden code is masked unless its row is
    // selected.
    EXPECT_EQ(ShownCode("123456", true, false), "******");
    EXPECT_EQ(ShownCode("123456", true, true), "123456");
    EXPECT_EQ(ShownCode("Error", false, false), "Error");
    // The mask is six stars whatever the code, even an empty one.
    EXPECT_EQ(ShownCode("", true, false), "******");
}

// The texts were enciphered with the openssl command line (app/make_header_texts.sh).
TEST(HeaderTextsTest, DecipherUnderTheBuiltInKey) {
    const HeaderTexts texts = DecipherHeaderTexts();
    EXPECT_EQ(texts.Name, "Ketl Authenticator");
    EXPECT_EQ(texts.Notice, "Your secrets stay encrypted.");
    EXPECT_EQ(texts.NameLink, "https://ketl-authenticator.org/");
    EXPECT_EQ(texts.NoticeLink, "https://ketl-authenticator.org/security");
}

TEST(ClockLineTest, DayAndMonthNamesInTheUsersLanguage) {
    const double morning = UnixSecondsToDateTime(1607397990);    // Tuesday 2020-12-08 03:26:30
    const double afternoon = UnixSecondsToDateTime(1709478245);  // Sunday 2024-03-03 15:04:05
    struct Case {
        const char* locale;
        bool compile;
        const char* morning;
        const char* afternoon;
    };
    const Case cases[] = {
        {"C", false, "Tue, Dec 8, 3:26:30 am", "Sun, Mar 3, 3:04:05 pm"},
        {"de_DE.UTF-8", true, "Di, Dez 8, 3:26:30 am", "So, M\xC3\xA4r 3, 3:04:05 pm"},
        {"fr_FR.UTF-8", true, "mar., d\xC3\xA9" "c. 8, 3:26:30 am", "dim., mars 3, 3:04:05 pm"},
        {"xx_NOWHERE.UTF-8", false, "Tue, Dec 8, 3:26:30 am", "Sun, Mar 3, 3:04:05 pm"},
        // Names in another character set would not survive as UTF-8 text: English instead.
        {"de_DE.ISO-8859-1", true, "Tue, Dec 8, 3:26:30 am", "Sun, Mar 3, 3:04:05 pm"},
    };
    for (const Case& c : cases) {
        std::string dir;
        if (c.compile) {
            // Compile builds the locale into a test folder with localedef; the other cases use the
            // C locale or a name that exists nowhere.
            dir = test::TestLocales::Compile(c.locale);
            ASSERT_FALSE(dir.empty()) << c.locale << " could not be compiled with localedef";
        }
        // ClockNamesOf runs with the locale path set to the compiled folder, so the names come
        // from the test build of the locale.
        const ClockLineNames names = test::TestLocales::WithLocalePath(dir, [&] { return ClockNamesOf(c.locale); });
        // Times use 12 hours with a lower-case am or pm and no leading zero: 15:04:05 shows as
        // 3:04:05 pm.
        EXPECT_EQ(FormatClockLine(morning, names), c.morning) << c.locale;
        EXPECT_EQ(FormatClockLine(afternoon, names), c.afternoon) << c.locale;
    }
    // A date-time that no calendar holds formats to an empty line.
    EXPECT_EQ(FormatClockLine(1e300, ClockNamesOf("C")), "") << "a value no calendar holds";
}

TEST(DisplayCheckTest, NeedsAPlatformOrADisplay) {
    struct Case {
        std::map<std::string, std::string> env;
        bool ok;
    };
    const Case cases[] = {
        {{}, false},
        {{{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}}, false},
        {{{"DISPLAY", ":0"}}, true},
        {{{"WAYLAND_DISPLAY", "wayland-0"}}, true},
        {{{"QT_QPA_PLATFORM", "offscreen"}}, true},
    };
    for (const Case& c : cases) {
        // In this fake environment an absent name gives nullopt and a present one gives its value,
        // even when that value is empty.
        const auto lookup = [&](const std::string& name) -> std::optional<std::string> {
            const auto found = c.env.find(name);
            return found == c.env.end() ? std::nullopt : std::optional<std::string>(found->second);
        };
        const std::string message = NoDisplayMessage(lookup);
        // An empty message lets the program go on; empty DISPLAY and WAYLAND_DISPLAY count as
        // none, and QT_QPA_PLATFORM alone is enough.
        EXPECT_EQ(message.empty(), c.ok) << c.env.size() << " variables";
        if (!c.ok) {
            EXPECT_NE(message.find("DISPLAY"), std::string::npos);
        }
        const std::string unreachable = UnreachableDisplayMessage(lookup);
        // The message for a display that cannot be reached depends on whether any display was
        // named at all.
        EXPECT_NE(unreachable.find(c.ok ? "cannot be reached" : "no display"), std::string::npos) << unreachable;
    }
}

TEST(ProcessHardeningTest, NoCoreAndNotDumpable) {
    // The hardening runs in a child process, so the limits it sets stay out of the test process;
    // each failed check has its own exit code.
    const int code = ::ketl::testing::RunInChild([] {
        const HardeningResult result = HardenProcess();
        rlimit core{};
        ::getrlimit(RLIMIT_CORE, &core);
        // Both steps must report success before their effects are checked.
        if (!result.CoreDumpsOff || !result.NotDumpable) return 1;
        if (core.rlim_cur != 0 || core.rlim_max != 0) return 2;
        // PR_GET_DUMPABLE answering 0 means the process is no longer dumpable.
        if (::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) != 0) return 3;
        return 0;
    });
    EXPECT_EQ(code, 0);
}

// SIGTERM at the end of the session must reach the event loop instead of killing the process.
TEST(QuitSignalsTest, TermBecomesReadable) {
    const int code = ::ketl::testing::RunInChild([] {
        const int fd = QuitSignalFd();
        if (fd < 0) return 1;
        // A second call must hand back the same descriptor instead of making another one.
        if (QuitSignalFd() != fd) return 2;
        ::raise(SIGTERM);
        pollfd ready{fd, POLLIN, 0};
        // The raised SIGTERM must make the descriptor readable within five seconds; the child
        // getting this far shows the signal did not end it.
        if (::poll(&ready, 1, 5000) != 1) return 3;
        return 0;
    });
    EXPECT_EQ(code, 0);
}

}  // namespace
}  // namespace ketl
