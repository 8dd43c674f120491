/*
 * Tests the main window on the harness's simulated services, driving it by calling its slots,
 * triggering its actions and clicking its widgets, then checking those widgets, the messages the
 * harness records and the config.ini the window writes under the temporary home. Where a test
 * needs the start's delayed work at once, it stops timerStartup and calls timerStartupTimer
 * itself. Config files are written before create(), since the window reads them while it is built.
 * The single-instance test builds its own configuration from the harness's services, and one
 * SystemStart test uses no harness at all, running the real services with the macro thread
 * started.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <QTreeWidgetItemIterator>
#include <QWindow>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "ClassRawInput.h"
#include "MainFormHarness.h"
#include "MainUnitPictureEvents.h"
#include "TreeDrawUnit.h"
#include "changeproductunit.h"
#include "classtandemicmacrothread.h"
#include "settingsunit.h"

using namespace tandemic;
using namespace tandemic::test;
namespace fs = std::filesystem;

namespace {

// Splits the debug memo's text at newlines; an empty memo gives one empty line, as QString::split
// keeps empty parts by default.
QStringList MemoLines(const TMainForm& form) { return form.DebugMemo->toPlainText().split('\n'); }

// The stored "AccelerationPlan" and "RawInputMouseMode", one digit each ("none" for a key
// the file lacks).
std::string StoredMouseChoices(const std::string& file) {
    const std::string text = ReadFile(file);
    const auto value = [&](const std::string& key) {
        // Searching for the key after a newline keeps it from matching the end of a longer key
        // name; a key on the file's first line would not be found.
        const size_t at = text.find("\n" + key + "=");
        // The digit sits two characters past the key's length: one for the newline, one for the
        // "=". For "\nAccelerationPlan=1" found at at, the 16 key characters end at at+16, the "="
        // is at at+17 and the digit at at+18.
        return at == std::string::npos ? std::string("none") : text.substr(at + key.size() + 2, 1);
    };
    return value("AccelerationPlan") + value("RawInputMouseMode");
}

// A run whose user stored the acceleration plan 1 ("Mod Values") and the filter mode 2, with
// the keyboard hook put in place at the start.
TMainForm& StartWithStoredMouseChoices(MainFormHarness& h) {
    // The config is written before create() so the window starts from it; EnableKeyboardHook=1
    // makes the start put the hook in place, which registers raw input as Dual Mode does.
    fs::create_directories(h.homePath() + ".tandemic3");
    std::ofstream(h.configFile()) << "[tandemic]\nDeviceType=Tandemic Crest\nAccelerationPlan=1\n"
                                     "RawInputMouseMode=2\nEnableKeyboardHook=1\n";
    TMainForm& form = h.create();
    // Stopping the timer and calling its handler runs the start's delayed work now, once, instead
    // of after the timer's delay.
    form.timerStartup->stop();
    form.timerStartupTimer();
    return form;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Command line

TEST(StartupOptions, NamesAndShortFormsAreCaseSensitive) {
    struct Case {
        QStringList args;
        QString option;
        bool expected;
    };
    // The table fixes the rules: an option is one or two dashes followed by its full name or its
    // first letter; case matters, so "--Minimize" and "-M" miss while "--PXMODE" and "-P" match an
    // option asked for in capitals; "=value" is cut off only after two dashes; a bare word is no
    // option; and any argument, not only the first, can match.
    const Case cases[] = {
        {{"-m"}, "minimize", true},
        {{"--m"}, "minimize", true},
        {{"-minimize"}, "minimize", true},
        {{"--minimize"}, "minimize", true},
        {{"--minimize=1"}, "minimize", true},
        {{"--Minimize"}, "minimize", false},
        {{"minimize"}, "minimize", false},
        {{"-"}, "minimize", false},
        {{"-M"}, "minimize", false},
        {{"-minimize=1"}, "minimize", false},  // "=" is cut only after "--"
        {{"-x", "--debug"}, "debug", true},
        {{"-d"}, "debug", true},
        {{"--pxmode"}, "pxmode", true},
        {{"--PXMODE"}, "PXMODE", true},
        {{"--PxMode"}, "pxmode", false},
        {{"--PxMode"}, "PXMODE", false},
        {{"pxmode"}, "pxmode", false},
        {{"-p"}, "pxmode", true},
        {{"-P"}, "PXMODE", true},
    };
    for (const Case& c : cases) {
        // Each case gets a program path in front, as a real argv has, because the first element is
        // skipped, as the last check shows.
        const QStringList argv = QStringList{"/opt/tandemic/tandemic"} + c.args;
        EXPECT_EQ(HasOption(argv, c.option), c.expected)
            << c.args.join(' ').toStdString() << " / " << c.option.toStdString();
    }
    // The program path itself is never an option.
    EXPECT_FALSE(HasOption({"-minimize"}, "minimize"));
}

TEST(StartupOptions, PxModeShowsTheDeveloperMenu) {
    const struct {
        QStringList args;
        bool shown;
    } cases[] = {{{"--pxmode"}, true}, {{"-PXMODE"}, true}, {{"pxmode"}, false}, {{}, false}};
    // Each case gets its own harness, so each window reads only its own arguments; "-PXMODE" with
    // one dash shows the menu as "--pxmode" does.
    for (const auto& c : cases) {
        MainFormHarness h;
        TMainForm& form = h.create(c.args);
        EXPECT_EQ(form.mnuInhouse->menuAction()->isVisible(), c.shown)
            << c.args.join(' ').toStdString();
    }
}

// ---------------------------------------------------------------------------------------------
// Size and position rules

TEST(WindowRules, KeepOnScreenMovesInsideTheDesktopRightAndBottomWin) {
    const QRect desktop(0, 0, 1920, 1080);
    struct Case {
        QRect window;
        QPoint expected;
    };
    // A window past the right and bottom edges is pulled back by its overflow: {1500, 700, 800,
    // 600} on 1920 x 1080 ends at x = 1920 - 800 = 1120 and y = 1080 - 600 = 480; one left of or
    // above the desktop moves to its edge; the size is kept while it fits.
    const Case cases[] = {
        {{100, 100, 800, 600}, {100, 100}},
        {{-50, -20, 800, 600}, {0, 0}},
        {{1500, 700, 800, 600}, {1120, 480}},
        {{3000, 2000, 800, 600}, {1120, 480}},  // on a monitor that is gone
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KeepOnScreenRect(c.window, desktop).topLeft(), c.expected);
        EXPECT_EQ(KeepOnScreenRect(c.window, desktop).size(), c.window.size());
    }
    // Larger than the desktop: made to fit, so no edge and no title is out of reach.
    EXPECT_EQ(KeepOnScreenRect({-10, -10, 2400, 1200}, desktop), desktop);
    // 1614 wide on a 1600 desktop: the width is cut to 1600 and x to 0, while the height 700 fits,
    // so y stays 50. A desktop starting at -1920 takes that as its left edge.
    EXPECT_EQ(KeepOnScreenRect({300, 50, 1614, 700}, QRect(0, 0, 1600, 900)),
              QRect(0, 50, 1600, 700));
    // A desktop that does not start at 0 (a monitor left of the primary one).
    EXPECT_EQ(KeepOnScreenRect({-3000, 10, 800, 600}, QRect(-1920, 0, 3840, 1080)).topLeft(),
              QPoint(-1920, 10));
}

TEST(WindowRules, WidthIsCappedAt1900InBothModes) {
    MainFormHarness h;
    TMainForm& form = h.create();
    // The width stops at 1900 in plain mode and again after the switch to debug mode, whose start
    // width of 1614 is still below it.
    form.resize(2500, 700);
    EXPECT_EQ(form.width(), 1900);
    form.SetDebugMode(true);
    form.resize(2500, 700);
    EXPECT_EQ(form.width(), 1900);
    EXPECT_EQ(form.maximumWidth(), 1900);
}

TEST(WindowRules, StartSizeDependsOnDebugMode) {
    MainFormHarness plain;
    // The plain start is 1343 x 670; isVisibleTo is used because the window itself is never shown
    // here, so isVisible would be false for every child.
    EXPECT_EQ(plain.create().width(), 1343);
    EXPECT_EQ(plain.form->height(), 670);
    EXPECT_FALSE(plain.form->pnlDebug->isVisibleTo(plain.form.get()));
    MainFormHarness debug;
    // --debug starts wider, at 1614, with the debug panel shown.
    EXPECT_EQ(debug.create({"--debug"}).width(), 1614);
    EXPECT_TRUE(debug.form->pnlDebug->isVisibleTo(debug.form.get()));
}

TEST(WindowRules, FirstShowAppliesSavedGeometryAndTrayShowDoesNot) {
    MainFormHarness h;
    std::filesystem::create_directories(h.homePath() + ".tandemic3");
    // Within the test screen (800 x 600).
    std::ofstream(h.configFile()) << "[tandemic]\nDeviceType=Tandemic Crest\n[window-state]\n"
                                     "top=40\nleft=30\nwidth=700\nheight=500\n";
    TMainForm& form = h.create();
    // The first show applies the saved window-state; its 700 x 500 fits the test screen, so it
    // comes back unchanged.
    form.show();
    EXPECT_EQ(form.width(), 700);
    EXPECT_EQ(form.height(), 500);
    EXPECT_FALSE(form.FirstShow);

    MainFormHarness hidden;
    std::filesystem::create_directories(hidden.homePath() + ".tandemic3");
    std::ofstream(hidden.configFile()) << "[window-state]\ntop=40\nleft=30\nwidth=1000\n"
                                          "height=600\n";
    // A start with --minimize keeps the window hidden; its later show from the tray keeps the
    // start size 1343 x 670 and not the saved 1000 x 600.
    TMainForm& tray = hidden.create({"--minimize"});
    tray.ShowMainWindow();
    EXPECT_EQ(tray.width(), 1343);
    EXPECT_EQ(tray.height(), 670);
}

// ---------------------------------------------------------------------------------------------
// Close and exit

TEST(CloseAndExit, CloseHidesToTrayWithoutSavingExitSaves) {
    MainFormHarness h;
    TMainForm& form = h.create();
    form.show();
    ASSERT_TRUE(form.isVisible());

    // With the tray available a close only hides: no exit is requested and no config file is
    // written yet.
    form.close();
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(form.ExitRequested);
    EXPECT_FALSE(std::filesystem::exists(h.configFile()));

    form.ShowMainWindow();
    // File > Exit requests the exit and writes the config, with the product and the window-state
    // section.
    form.mnuExit->trigger();
    EXPECT_TRUE(form.ExitRequested);
    const std::string saved = ReadFile(h.configFile());
    EXPECT_NE(saved.find("DeviceType=Tandemic Crest"), std::string::npos) << saved;
    EXPECT_NE(saved.find("[window-state]"), std::string::npos);
}

TEST(CloseAndExit, CloseWhileHiddenEndsAndSaves) {
    MainFormHarness h;
    TMainForm& form = h.create({"--minimize"});
    ASSERT_FALSE(form.isVisible());
    form.close();
    EXPECT_TRUE(form.ExitRequested);
    EXPECT_TRUE(std::filesystem::exists(h.configFile()));
}

TEST(CloseAndExit, WithoutANotificationAreaTheWindowIsNeverLostOutOfSight) {
    // A close hides nothing that could not come back, and ends nothing: the window is
    // minimised, and the first time the user learns that the program goes on and how to quit.
    MainFormHarness h;
    TMainForm& form = h.create();
    // The tray flag is cleared on the window's config after construction and before ShowAtStart,
    // so the start already behaves as on a desktop without a notification area.
    form.Config.TrayAvailable = false;
    form.ShowAtStart();
    ASSERT_TRUE(form.isVisible());
    // Two closes check that the note comes with the first only: the message count is 1 after each.
    // close() returns false because the close is refused, and the window stays visible but
    // minimised, with MainWindowVisible false.
    for (int close = 0; close < 2; ++close) {
        SCOPED_TRACE(close == 0 ? "first close" : "second close");
        form.ShowMainWindow();
        ASSERT_FALSE(form.isMinimized());
        EXPECT_FALSE(form.close());
        EXPECT_FALSE(form.ExitRequested);
        EXPECT_TRUE(form.isVisible());
        EXPECT_TRUE(form.isMinimized());
        EXPECT_FALSE(form.Tandemic->MainWindowVisible);
        ASSERT_EQ(h.messages.size(), 1u) << "told once a run";
        EXPECT_TRUE(h.messages[0].contains("keeps running")) << h.messages[0].toStdString();
        EXPECT_TRUE(h.messages[0].contains("macros and mouse modes"));
        EXPECT_TRUE(h.messages[0].contains("File > Exit"));
    }
    // File > Exit ends it and saves.
    form.mnuExit->trigger();
    EXPECT_TRUE(form.ExitRequested);
    EXPECT_TRUE(std::filesystem::exists(h.configFile()));

    // A hidden start waits minimised in the task bar instead, at the size the start gave it.
    MainFormHarness hidden;
    std::filesystem::create_directories(hidden.homePath() + ".tandemic3");
    std::ofstream(hidden.configFile()) << "[window-state]\ntop=40\nleft=30\nwidth=1000\n"
                                          "height=600\n";
    TMainForm& minimised = hidden.create({"--minimize"});
    // With the tray available ShowAtStart keeps the --minimize start hidden; called again without
    // it, the window appears minimised at the start width 1343 instead of the saved 1000.
    minimised.ShowAtStart();
    EXPECT_FALSE(minimised.isVisible());
    minimised.Config.TrayAvailable = false;
    minimised.ShowAtStart();
    EXPECT_TRUE(minimised.isVisible());
    EXPECT_TRUE(minimised.isMinimized());
    EXPECT_FALSE(minimised.Tandemic->MainWindowVisible);
    EXPECT_EQ(minimised.width(), 1343);
}

// The application's quit (a session's end, a caller of the window) closes the window on its way:
// that close ends the run without the minimising close's note, also without a tray.
TEST(CloseAndExit, TheApplicationsQuitEndsTheRunWithoutATray) {
    MainFormHarness h;
    TMainForm& form = h.create();
    form.Config.TrayAvailable = false;
    form.ShowAtStart();
    ASSERT_TRUE(form.isVisible());
    // The quit is queued so it runs inside the exec below, where it closes the window.
    QTimer::singleShot(0, [] { QApplication::quit(); });
    // A quit that the window refuses leaves the loop running: it is ended from outside.
    QTimer refused;
    // A refused quit would leave exec running; this single-shot timer ends it with code 1 after
    // 5000 ms, so the test fails instead of hanging.
    refused.setSingleShot(true);
    QObject::connect(&refused, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    refused.start(5000);
    // Also ends the quit request, so later tests have running event loops again.
    EXPECT_EQ(QCoreApplication::exec(), 0) << "the window refused the quit";
    EXPECT_TRUE(form.ExitRequested);
    // The message after << is built only when the check fails, so front() is read only when there
    // is a message.
    EXPECT_TRUE(h.messages.empty()) << h.messages.front().toStdString();
    EXPECT_TRUE(std::filesystem::exists(h.configFile()));
}

TEST(CloseAndExit, TrayExitSaves) {
    MainFormHarness h;
    TMainForm& form = h.create();
    form.show();
    // The tray's Exit ends the run and saves just as File > Exit does.
    form.mnuTrayExit->trigger();
    EXPECT_TRUE(form.ExitRequested);
    EXPECT_TRUE(std::filesystem::exists(h.configFile()));
}

// What a start read ahead is what the window shows, and a read of another home or program
// changes nothing.
TEST(StartReadAhead, TheWindowShowsWhatIsReadAheadForItsHomeAndProgramOnly) {
    // Gathers what the user sees of the loaded data: the layout names, the tab count, whether the
    // current view has a picture, the number of icon sizes, the number of key sets and the total
    // of their category images.
    const auto shown = [](TMainForm& form) {
        std::vector<std::string> names;
        form.Tandemic->ListLayoutNames(names);
        QStringList facts;
        for (const std::string& name : names) facts << QString::fromStdString(name);
        facts << QString::number(form.TabControl1->count())
              << QString::number(form.Tandemic->CurrentView() != nullptr &&
                                 !form.Tandemic->CurrentView()->Picture.IsNull())
              << QString::number(form.windowIcon().availableSizes().size());
        size_t keyImages = 0;
        for (const auto& set : form.KeySetMgr->Sets) {
            for (const auto& category : set->Categories) keyImages += category.Images.size();
        }
        facts << QString::number(form.KeySetMgr->Sets.size()) << QString::number(keyImages);
        return facts;
    };
    // A second home that stores another product, Tandemic Glide, so a read ahead made for it would
    // load other data than the window's own.
    TempFolder elsewhere;
    fs::create_directories(elsewhere.path() / ".tandemic3");
    std::ofstream(elsewhere.path() / ".tandemic3/config.ini")
        << "[tandemic]\nDeviceType=Tandemic Glide\n";
    enum class Ahead { None, Same, OtherHome, OtherProgram };
    QStringList expected;
    // None runs first and sets the expected facts that every other case must reproduce, so the
    // order of this list matters.
    for (const Ahead ahead : {Ahead::None, Ahead::Same, Ahead::OtherHome, Ahead::OtherProgram}) {
        MainFormHarness h;
        fs::create_directories(h.productFolder());
        // A user layout "Mine" in the product folder shows that the user folder was read,
        // whichever way it was.
        fs::copy_file(
            fs::path(TANDEMIC_TEST_BIN_DIR) / "layouts/Tandemic Crest/QWERTY.tandemiclayout",
            h.productFolder() + "Mine.tandemiclayout");
        // The read ahead is started before create(), as the program's start does, and handed over
        // through the harness's readAhead.
        if (ahead == Ahead::Same) h.readAhead = StartReadAhead(h.homePath(), h.programPath());
        if (ahead == Ahead::OtherHome) {
            h.readAhead = StartReadAhead(elsewhere.path().string(), h.programPath());
        }
        if (ahead == Ahead::OtherProgram) {
            h.readAhead = StartReadAhead(h.homePath(), (elsewhere.path() / "tandemic").string());
        }
        TMainForm& form = h.create();
        // After construction the window holds none of the three read-ahead results, whether it
        // used them or read the folders again.
        EXPECT_EQ(form.Tandemic->UserFolderReadAhead, nullptr);
        EXPECT_EQ(form.Tandemic->PresetFolderReadAhead, nullptr);
        EXPECT_EQ(form.Tandemic->DeviceReadAhead, nullptr);
        if (ahead == Ahead::None) {
            expected = shown(form);
            EXPECT_TRUE(expected.contains("Mine"));
            // The facts end with icon sizes, set count and image total, so the third from the end
            // is the icon size count.
            EXPECT_EQ(expected[expected.size() - 3], "8") << "the icon in every size";
            EXPECT_NE(expected.back(), "0") << "the shipped key pictures";
        } else {
            EXPECT_EQ(shown(form), expected) << static_cast<int>(ahead);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Debug log

TEST(DebugLog, StartLinesAndCounterFormat) {
    MainFormHarness h;
    TMainForm& form = h.create({"--debug"});
    const QStringList lines = MemoLines(form);
    // Returns the index of the first line with the prefix, or -1 when none has it.
    const auto indexOf = [&lines](const QString& prefix) {
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (lines[i].startsWith(prefix)) return i;
        }
        return qsizetype{-1};
    };
    const qsizetype exe = indexOf("ExePath ");
    ASSERT_GE(exe, 0);
    // ExePath is the program's folder with a trailing slash; the start lines end in "(0)", the key
    // event counter at the time.
    EXPECT_EQ(lines[exe], "ExePath " + QString(TANDEMIC_TEST_BIN_DIR) + "/");
    EXPECT_EQ(lines[indexOf("Resource Path ")],
              "Resource Path " + QString(TANDEMIC_TEST_BIN_DIR) + "/");
    EXPECT_EQ(lines[indexOf("profiles loaded: ")], "profiles loaded: 0(0)");
    EXPECT_EQ(lines[indexOf("Checking Startup Params")], "Checking Startup Params(0)");
    // p1 and p2 are the first two arguments after the program; with only --debug given, p2 is
    // empty.
    EXPECT_EQ(lines[indexOf("p1 ")], "p1 --debug(0)");
    EXPECT_EQ(lines[indexOf("p2")], "p2 (0)");

    // DebugLog appends the current KeyEventCount in parentheses, so 42 gives "hello(42)".
    form.Tandemic->KeyEventCount = 42;
    form.DebugLog("hello");
    EXPECT_EQ(MemoLines(form).last(), "hello(42)");
}

// The start lists the key set once, after its load, yet logs each of the load's refills.
TEST(DebugLog, TheStartListsTheKeySetAsARefillWouldAndLogsEveryRefill) {
    MainFormHarness h;
    TMainForm& form = h.create({"--debug"});
    // The start writes the key set line twice; with AssignmentsFillPending false no refill is left
    // waiting, and the refill by hand below adds a third.
    EXPECT_EQ(MemoLines(form).filter(QRegularExpression("^Key Set: Standard\\(0\\)$")).size(), 2);
    EXPECT_FALSE(form.AssignmentsFillPending);
    // Lists each tree entry as its text and its assignment's key code, or "-" for a node with
    // none, so the start's tree can be compared with a refill's.
    const auto listed = [&form] {
        QStringList entries;
        for (QTreeWidgetItemIterator it(form.AssignmentsTree); *it; ++it) {
            const auto assignment = NodeAssignment(*it);
            entries << (*it)->text(0) + " " +
                           (assignment ? QString::number(assignment->keyCode) : QString("-"));
        }
        return entries;
    };
    const QStringList atStart = listed();
    EXPECT_GT(atStart.size(), 100);
    form.FillAssignmentsTree();
    EXPECT_EQ(listed(), atStart);
    EXPECT_EQ(MemoLines(form).filter(QRegularExpression("^Key Set: Standard\\(0\\)$")).size(), 3);
}

TEST(DebugLog, NothingWithoutDebugMode) {
    MainFormHarness h;
    TMainForm& form = h.create();
    // Without --debug the memo keeps its "Debug Output" header and DebugLog adds nothing.
    const QString before = form.DebugMemo->toPlainText();
    form.DebugLog("dropped");
    EXPECT_EQ(form.DebugMemo->toPlainText(), before);
    EXPECT_TRUE(before.startsWith("Debug Output\n"));
}

TEST(DebugLog, KeepsAtMost350LinesRemovingOneAtATime) {
    MainFormHarness h;
    TMainForm& form = h.create({"--debug"});
    form.bClear->click();
    EXPECT_EQ(form.DebugMemo->document()->blockCount(), 1);  // one empty line
    for (int i = 0; i < 400; ++i) form.DebugLog("line " + std::to_string(i));
    const QStringList lines = MemoLines(form);
    EXPECT_EQ(lines.size(), 350);
    EXPECT_EQ(lines.first(), "line 50(0)");
    EXPECT_EQ(lines.last(), "line 399(0)");
}

TEST(DebugLog, StartLinesAreRemovedLikeAnyOther) {
    MainFormHarness h;
    TMainForm& form = h.create({"--debug"});
    const int start = form.DebugMemo->document()->blockCount();
    ASSERT_GT(start, 74);
    // The start wrote more than 74 lines; filling up to exactly 350 blocks removes none, so the
    // header is still first.
    for (int i = start; i < 350; ++i) form.DebugLog("x");
    EXPECT_EQ(MemoLines(form).first(), "Debug Output");
    // The 351st line removes exactly one, the header, and the empty second line moves to the top.
    form.DebugLog("y");
    EXPECT_EQ(MemoLines(form).first(), "");
    EXPECT_EQ(form.DebugMemo->document()->blockCount(), 350);
}

TEST(DebugLog, CaptureLinesKeep301AndSuppressDuplicates) {
    MainFormHarness h;
    TMainForm& form = h.create({"--debug"});
    form.bClear->click();
    // 320 key downs of key 0x41, each with its own second code, so the last line shows which event
    // came last.
    for (int i = 0; i < 320; ++i) {
        TKeyHookEvent event;
        event.VirtualKey = 0x41;
        event.SecondCode = i;
        event.KeyDown = true;
        form.TandemicKeyEvent(event);
    }
    // The line count is checked before appending: the memo ends one above the limit.
    EXPECT_EQ(form.DebugMemo->document()->blockCount(), 301);
    // The capture line shows the key and the second code in decimal and the direction: 0x41 is 65.
    EXPECT_EQ(MemoLines(form).last(), "key 65 / 319 down");
    EXPECT_EQ(form.LastKeyCode, 0x41);

    // With SuppressDups on, the second of two identical up events adds no line, so the two last
    // lines differ.
    form.SuppressDups = true;
    TKeyHookEvent up;
    up.VirtualKey = 0x41;
    up.SecondCode = 7;
    form.TandemicKeyEvent(up);
    form.TandemicKeyEvent(up);
    const QStringList lines = MemoLines(form);
    EXPECT_EQ(lines.last(), "key 65 / 7 up");
    EXPECT_NE(lines[lines.size() - 2], "key 65 / 7 up");
}

// Ordinary keys of the halves reach the window only while the debug log shows them; their count
// in the log's lines stays whole.
TEST(DebugLog, OrdinaryKeysAreShownFromWhenTheLogIsSwitchedOn) {
    MainFormHarness h;
    TMainForm& form = h.create();
    // The hook is put in place by hand; a key passes on to the system and, with the log off, the
    // window does not see it, so LastKeyCode stays 0.
    form.Tandemic->InstallKeyboardHook();
    ASSERT_TRUE(h.platform.Keys.Started());
    EXPECT_EQ(h.platform.Keys.Inject(0x41, true), kKeyPass);
    EXPECT_EQ(form.LastKeyCode, 0);

    // Debug mode on, then a clear, so the memo holds only what follows.
    form.mnuDebugModeClick();
    form.bClear->click();
    EXPECT_EQ(h.platform.Keys.Inject(0x42, true), kKeyPass);
    EXPECT_EQ(MemoLines(form).last(), "key 66 / 66 down");
    form.DebugLog("x");
    // The counter in "x(2)" counts both injected keys, the one the window did not see included.
    EXPECT_EQ(MemoLines(form).last(), "x(2)");

    // Switched off again, the hook stops handing ordinary keys to the window, so LastKeyCode keeps
    // 0x42.
    form.mnuDebugModeClick();
    h.platform.Keys.Inject(0x43, true);
    EXPECT_EQ(form.LastKeyCode, 0x42);
}

// ---------------------------------------------------------------------------------------------
// Special keys through the window

TEST(SpecialKeys, CaptureSwallowsOneKeyAndRestoresTheCaption) {
    MainFormHarness h;
    TMainForm& form = h.create();
    // Capture turns the button into "Press a key"; the next key is swallowed and recorded, the
    // caption comes back, and a later key passes again.
    form.btnCaptureKeyClick();
    EXPECT_EQ(form.btnCaptureKey->text(), "Press a key");
    TKeyHookEvent event;
    event.VirtualKey = 0x42;
    event.KeyDown = true;
    EXPECT_EQ(form.Tandemic->HandleHookKey(event), kKeySwallow);
    EXPECT_EQ(form.btnCaptureKey->text(), "Capture Key");
    EXPECT_EQ(form.LastKeyCode, 0x42);
    EXPECT_EQ(form.Tandemic->HandleHookKey(event), kKeyPass);
}

TEST(SpecialKeys, PasteTimerSendsCtrlV) {
    MainFormHarness h;
    TMainForm& form = h.create();
    form.PasteClipboardTimerTimer();
    EXPECT_FALSE(form.PasteClipboardTimer->isActive());
    // The handler runs the paste at once and stops the single-shot timer; the sink then holds the
    // four key events of the Ctrl+V.
    EXPECT_EQ(h.platform.Sink.Keys().size(), 4u);
}

// ---------------------------------------------------------------------------------------------
// Single instance

TEST(SingleInstance, ParametersSurviveTheChannel) {
    // A "|" inside a value, a literal "%7C" and an empty value must all come back unchanged, so
    // the join must keep them apart from its "|" separators.
    const QStringList parameters{"--install", "/home/u/a|b%7C.tandemiclayout", "", "x"};
    const QString message = JoinInstanceParameters(parameters);
    EXPECT_TRUE(message.endsWith('|'));
    EXPECT_EQ(SplitInstanceParameters(message), parameters);
    // Each parameter is followed by a "|", so two give "-i|f|", and an empty message splits into
    // no parameters.
    EXPECT_EQ(JoinInstanceParameters({"-i", "f"}), "-i|f|");
    EXPECT_TRUE(SplitInstanceParameters("").isEmpty());
}

TEST(SingleInstance, InstallFilesFollowTheirSwitch) {
    struct Case {
        QStringList parameters;
        QStringList files;
    };
    // A file is the element right after -i or --install; the switches are case-sensitive, a
    // trailing switch names nothing, and in "-i -i x" the second "-i" is the first one's file,
    // leaving "x" after no switch.
    const Case cases[] = {
        {{"--install", "a.tandemiclayout"}, {"a.tandemiclayout"}},
        {{"-i", "a", "-i", "b"}, {"a", "b"}},
        {{"-i"}, {}},
        {{"-I", "a", "--Install", "b", "install", "c"}, {}},
        {{"-i", "-i", "x"}, {"-i"}},
        {{"--minimize", "-i", "z"}, {"z"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(InstallFilesOf(c.parameters), c.files) << c.parameters.join(' ').toStdString();
    }
}

TEST(SingleInstance, SecondStartShowsTheRunningWindow) {
    MainFormHarness h;
    // The window is built from its own configuration to turn SingleInstance on, with a channel
    // name made unique by the process id so test runs at the same time do not meet.
    TMainFormConfig config;
    config.HomeFolder = h.home.path().string();
    config.ProgramPath = MainFormHarness::ProgramPath();
    config.Arguments = {QString::fromStdString(config.ProgramPath), "--minimize"};
    config.Services = h.services();
    config.StartMacroThread = false;
    config.SingleInstance = true;
    config.InstanceName = QString("TandemicTest%1").arg(QCoreApplication::applicationPid());
    h.form = std::make_unique<TMainForm>(config);
    TMainForm& form = *h.form;
    // The hand-over installs the files it names and reports the result.
    form.MessageHandler = [&h](const QString& text) { h.messages.push_back(text); };
    ASSERT_FALSE(form.isVisible());
    // The started instance listens on its channel while hidden by --minimize.
    ASSERT_NE(form.UniqueInstance1, nullptr);
    ASSERT_TRUE(form.UniqueInstance1->isListening());

    // A layout file elsewhere, with a "|" in its folder name.
    const std::filesystem::path preset = std::filesystem::path(TANDEMIC_TEST_BIN_DIR) /
                                         "layouts/Tandemic Crest/QWERTY.tandemiclayout";
    nlohmann::json layout = nlohmann::json::parse(ReadFile(preset.string()), nullptr, false);
    ASSERT_TRUE(layout.is_object());
    layout["name"] = "Handed Over";
    // The layout sits under a folder named "down|loads", to check that the "|" survives the
    // hand-over.
    const std::string file =
        h.home.write("down|loads/Handed Over.tandemiclayout", layout.dump(2)).string();

    // The second start's parameters reach the running window, which shows itself and installs the
    // file.
    EXPECT_TRUE(SendToRunningInstance({"--minimize", "--install", QString::fromStdString(file)},
                                      config.InstanceName));
    QElapsedTimer timer;
    timer.start();
    // The hand-over arrives through the event loop, so events are processed for up to 3000 ms
    // until the window shows.
    while (!form.isVisible() && timer.elapsed() < 3000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    EXPECT_TRUE(form.isVisible());
    ASSERT_NE(form.Tandemic->FindLayout("Handed Over"), nullptr);
    // The file becomes a user layout, not a preset, copied into the product folder.
    EXPECT_FALSE(form.Tandemic->FindLayout("Handed Over")->IsPreset);
    EXPECT_TRUE(std::filesystem::exists(h.productFolder() + "Handed Over.tandemiclayout"));
    // A channel name no instance listens on fails within the 100 ms given.
    EXPECT_FALSE(SendToRunningInstance({}, config.InstanceName + "none", 100));
}

// A second start while a modal dialog is open brings the window up and keeps the dialog in
// front of it: the window is neither rebuilt nor hidden under the dialog, which stays its own.
TEST(SingleInstance, ASecondStartKeepsAnOpenDialogInFront) {
    MainFormHarness h;
    TMainForm& form = h.create();
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QWindow* window = form.windowHandle();
    // The window's QWindow and native id are taken now, to show later that the hand-over did not
    // rebuild the window.
    const WId id = form.winId();
    TSettingsForm& settings = *form.SettingsForm;
    settings.setWindowModality(Qt::ApplicationModal);
    settings.show();
    ASSERT_EQ(QApplication::activeModalWidget(), &settings);
    // The dialog belongs to the window as its transient parent, which keeps it in front of the
    // window.
    ASSERT_EQ(settings.windowHandle()->transientParent(), window);
    int hides = 0;
    // Counts every Hide event the window gets; returning false lets each event go on.
    TWidgetEventFilter watch(&form, [&hides](QObject*, QEvent* event) {
        if (event->type() == QEvent::Hide) ++hides;
        return false;
    });

    // The handler a second start reaches, run directly with no parameters.
    form.UniqueInstance1OtherInstance({});
    QCoreApplication::processEvents();
    EXPECT_EQ(hides, 0) << "the window was hidden and shown again over the dialog";
    EXPECT_EQ(form.windowHandle(), window);
    EXPECT_EQ(form.winId(), id);
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(settings.isVisible());
    EXPECT_EQ(settings.windowHandle()->transientParent(), form.windowHandle());
    EXPECT_EQ(QApplication::activeModalWidget(), &settings);
    // No stay-on-top flag is left on the window afterwards.
    EXPECT_FALSE(form.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
    settings.reject();
}

// ---------------------------------------------------------------------------------------------
// Settings dialog

TEST(SettingsDialog, RefusesAMissingFolderAndWarnsAboutProductFolders) {
    MainFormHarness h;
    TMainForm& form = h.create();
    TSettingsForm& dialog = *form.SettingsForm;
    // The layouts folder defaults to ".tandemic3/" in the home.
    EXPECT_EQ(dialog.LayoutsFolder->text().toStdString(), h.homePath() + ".tandemic3/");

    // An empty and a missing folder are each refused with a message, and the dialog is not
    // accepted: its result stays 0.
    dialog.LayoutsFolder->setText("");
    dialog.Button1Click();
    dialog.LayoutsFolder->setText(QString::fromStdString(h.homePath() + "missing"));
    dialog.Button1Click();
    ASSERT_EQ(h.messages.size(), 2u);
    EXPECT_EQ(h.messages[0], "Please select a valid layouts folder");
    EXPECT_EQ(dialog.result(), 0);

    h.messages.clear();
    // The folder picked is named after both products, case aside, so both warnings appear, Crest's
    // first though Glide comes first in the path; the pick is warned about but not changed.
    QString pick = "/data/TANDEMIC GLIDE/tandemic crest";
    dialog.LayoutsFolderAcceptDirectory(pick);
    ASSERT_EQ(h.messages.size(), 2u);
    EXPECT_EQ(h.messages[0],
              "You should not choose the Tandemic Crest folder, but instead it's parent folder.");
    EXPECT_EQ(h.messages[1],
              "You should not choose the Tandemic Glide folder, but instead it's parent folder.");
    EXPECT_EQ(pick, "/data/TANDEMIC GLIDE/tandemic crest");
}

// "Show Folder" opens what the box names, unchecked; without a file manager it says where that is.
TEST(SettingsDialog, ShowFolderWithoutAFileManagerSaysWhereTheFolderIs) {
    MainFormHarness h;
    TMainForm& form = h.create();
    TSettingsForm& dialog = *form.SettingsForm;
    const std::string folder = h.homePath() + "not made yet";
    using Texts = std::vector<std::string>;
    const struct {
        std::string folder;
        bool starts;
        Texts said;
    } cases[] = {
        {folder, true, {}},
        {folder, false, {"No file manager could be started. Your layouts are in:\n" + folder}},
        {"", false, {}},  // names no folder: nothing to open, no file manager to blame
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder + (c.starts ? " with" : " without") + " a file manager");
        h.messages.clear();
        Texts opened;
        form.OpenFolderHandler = [&](const QString& path) {
            opened.push_back(path.toStdString());
            return c.starts;
        };
        dialog.LayoutsFolder->setText(QString::fromStdString(c.folder));
        // Button4 hands the box's text to OpenFolderHandler without checking that the folder
        // exists; a false return brings the note naming the folder, and an empty box opens
        // nothing.
        dialog.Button4->click();
        EXPECT_EQ(opened, c.folder.empty() ? Texts{} : Texts{c.folder});
        Texts said;
        for (const QString& message : h.messages) said.push_back(message.toStdString());
        EXPECT_EQ(said, c.said);
    }
}

TEST(SettingsDialog, OkSwitchesTheHookAndCancelRestoresTheStoredFolder) {
    MainFormHarness h;
    TMainForm& form = h.create();
    TSettingsForm& dialog = *form.SettingsForm;
    const QString stored = dialog.LayoutsFolder->text();
    // The stored folder is created because OK refuses a missing one.
    std::filesystem::create_directories(stored.toStdString());

    // OK applies the hook switch at once: checked starts the simulated hook, unchecked stops it.
    dialog.EnableKeyboardHook->setChecked(true);
    dialog.Button1Click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(h.platform.Keys.Started());
    dialog.EnableKeyboardHook->setChecked(false);
    dialog.Button1Click();
    EXPECT_FALSE(h.platform.Keys.Started());

    // Reset then Cancel: the next opening shows the stored value again.
    dialog.LayoutsFolder->setText("/somewhere/else");
    QTimer::singleShot(0, &dialog, [&dialog] { dialog.Button2->click(); });
    form.SettingsBtnClick();
    EXPECT_EQ(dialog.LayoutsFolder->text(), stored);
    EXPECT_TRUE(dialog.EnableKeyboardHook->isChecked());
}

TEST(SettingsDialog, CancelKeepsTheProductChosenInThisRun) {
    // A cancelled settings dialog re-reads the file but keeps the product chosen in this run.
    MainFormHarness h;
    TMainForm& form = h.create();
    // The product dialog is answered by clicking the second picture; every other dialog, the
    // settings one included, is cancelled.
    form.DialogHandler = [&form](QDialog& dialog) {
        if (&dialog == static_cast<QDialog*>(form.ChangeProductForm)) {
            form.ChangeProductForm->ImageClick(1);  // "Tandemic Glide"
            return dialog.result();
        }
        return static_cast<int>(QDialog::Rejected);
    };
    form.ChangeProductBtnClick();
    ASSERT_EQ(form.DeviceType(), "Tandemic Glide");

    form.SettingsBtnClick();
    // The cancelled settings dialog leaves the product chosen in this run as both shown and
    // stored, and the layouts folder follows it.
    EXPECT_EQ(form.DeviceType(), "Tandemic Glide");
    EXPECT_EQ(form.StoredDeviceType(), "Tandemic Glide");
    EXPECT_EQ(form.ProductLayoutsFolder(), h.productFolder("Tandemic Glide"));
    // The layer file goes to the shown product's folder, not the other product's.
    form.Tandemic->SaveLayerAssignment();
    EXPECT_TRUE(std::filesystem::exists(h.productFolder("Tandemic Glide")));
    EXPECT_FALSE(std::filesystem::exists(h.productFolder("Tandemic Crest")));
}

TEST(SettingsDialog, StartupTimerInstallsTheHookWhenEnabled) {
    MainFormHarness h;
    TMainForm& form = h.create();
    // The start timer runs after construction, while FirstShow is still set; its handler installs
    // the hook, enabled with no stored config, and clears FirstShow.
    EXPECT_TRUE(form.timerStartup->isActive());
    EXPECT_TRUE(form.FirstShow);
    form.timerStartup->stop();
    form.timerStartupTimer();
    EXPECT_TRUE(h.platform.Keys.Started());
    EXPECT_FALSE(form.FirstShow);
}

// With the hook the mouse modes hear the halves' mice from the start, as after "Dual Mode",
// without its panel; the menu item then shows checked and still opens the panel.
TEST(SettingsDialog, StartingTheHookRegistersRawInputAsDualModeDoes) {
    MainFormHarness h;
    TMainForm& form = h.create();
    h.platform.Mice.SetDeviceName(11, "Tandemic Glide - Left");
    // Device 11 is named as the left half, but before the start nothing reads mice, so the
    // injection is not taken.
    EXPECT_FALSE(h.platform.Mice.Inject({11, 0, 0, 3, 0}));
    form.timerStartup->stop();
    form.timerStartupTimer();
    EXPECT_TRUE(h.platform.Mice.Inject({11, 0, 0, 3, 0}));
    EXPECT_EQ(form.RawInput->LeftDevice, 11);
    EXPECT_TRUE(form.Tandemic->MouseFilterEnabled);
    // The start sets the run's filter mode 4 and raw mode 0, as Dual Mode does, without showing
    // the panel.
    EXPECT_EQ(form.Tandemic->MouseFilterMode, 4);
    EXPECT_EQ(form.RawInput->Mode, 0);
    EXPECT_FALSE(form.pnWhichDevice->isVisibleTo(&form));
    form.mnuOptionsPopup();
    EXPECT_TRUE(form.mnuDualMode->isChecked());
    form.mnuDualMode->trigger();
    EXPECT_TRUE(form.pnWhichDevice->isVisibleTo(&form));

    // Without the hook nothing is read.
    MainFormHarness off;
    TMainForm& without = off.create();
    // Unchecking the hook in the settings before the start keeps the start from registering raw
    // input.
    without.SettingsForm->EnableKeyboardHook->setChecked(false);
    without.timerStartup->stop();
    without.timerStartupTimer();
    EXPECT_FALSE(off.platform.Mice.Inject({11, 0, 0, 3, 0}));
    EXPECT_FALSE(without.Tandemic->MouseFilterEnabled);
}

// The start registers raw input as "Dual Mode" does, which turns scaling off and sets the filter
// mode for the run; the user's stored choices are written back as they were read, and a choice
// the user makes is stored.
TEST(SettingsDialog, StartingTheHookChangesNoStoredMouseSetting) {
    MainFormHarness h;
    TMainForm& form = StartWithStoredMouseChoices(h);
    ASSERT_EQ(form.RawInput->Mode, 0);
    // The run's 4 and 0 are not what is saved: the stored plan 1 and mode 2 are written back.
    form.SaveSettings(true);
    EXPECT_EQ(StoredMouseChoices(h.configFile()), "12");
    // Destroying the window saves again, still with "12".
    h.form.reset();
    EXPECT_EQ(StoredMouseChoices(h.configFile()), "12");

    TMainForm& again = h.create();
    // A choice of the user's is stored at once: plan 0 with the mode 2 kept gives "02".
    again.rbAccelChange(0);
    EXPECT_EQ(StoredMouseChoices(h.configFile()), "02");
}

// The "Dual Mode" panel shows the user's stored choices, not what the start set for the run;
// the Settings dialog, closed either way, and the panel's "Done" change neither the stored
// choices nor the run's.
TEST(SettingsDialog, TheDualModePanelShowsTheStoredMouseChoices) {
    MainFormHarness h;
    TMainForm& form = StartWithStoredMouseChoices(h);
    ASSERT_EQ(form.Tandemic->MouseFilterMode, 4);
    ASSERT_EQ(form.RawInput->Mode, 0);
    // Opens the Dual Mode panel, checks that it shows the stored mode 2 and plan 1, closes it with
    // Done, and checks that neither the stored nor the run's choices moved.
    const auto panelShowsTheStoredChoices = [&form, &h] {
        form.mnuDualMode->trigger();
        ASSERT_TRUE(form.pnWhichDevice->isVisibleTo(&form));
        EXPECT_TRUE(form.rbRawMode2->isChecked());
        EXPECT_TRUE(form.rbAccelMod->isChecked());
        form.Button1->click();
        EXPECT_FALSE(form.pnWhichDevice->isVisibleTo(&form));
        form.SaveSettings(true);
        EXPECT_EQ(StoredMouseChoices(h.configFile()), "12");
        EXPECT_EQ(form.Tandemic->MouseFilterMode, 4);
        EXPECT_EQ(form.RawInput->Mode, 0);
    };
    panelShowsTheStoredChoices();

    // The layouts folder must exist, or OK would be refused.
    fs::create_directories(form.SettingsForm->LayoutsFolder->text().toStdString());
    for (const bool ok : {true, false}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        // OK clicks the dialog's Button1 inside the handler; Cancel returns Rejected without
        // touching it.
        form.DialogHandler = [&form, ok](QDialog& dialog) {
            if (!ok) return static_cast<int>(QDialog::Rejected);
            form.SettingsForm->Button1->click();
            return dialog.result();
        };
        form.SettingsBtnClick();
        if (ok) {
            EXPECT_EQ(form.SettingsForm->result(), QDialog::Accepted);
        }
        EXPECT_EQ(StoredMouseChoices(h.configFile()), "12");
        EXPECT_EQ(form.Tandemic->MouseFilterMode, 4);
        EXPECT_EQ(form.RawInput->Mode, 0);
    }
    panelShowsTheStoredChoices();
}

TEST(Menus, TheMouseModeEntriesAndTheOptionsMenuAreShown) {
    MainFormHarness h;
    TMainForm& form = h.create();
    // The three mouse mode entries are visible and in the keys popup; the Options menu sits in the
    // menu bar and holds Dual Mode and Launch on Start, in that order.
    for (QAction* entry :
         {form.mnuArrowWithMouse, form.mnuScrollWithMouse, form.mnuActionsWithMouse}) {
        EXPECT_TRUE(entry->isVisible()) << entry->text().toStdString();
        EXPECT_TRUE(form.KeysPopup->actions().contains(entry));
    }
    EXPECT_TRUE(form.mnuOptions->menuAction()->isVisible());
    EXPECT_TRUE(form.menuBar()->actions().contains(form.mnuOptions->menuAction()));
    EXPECT_EQ(form.mnuOptions->actions(),
              (QList<QAction*>{form.mnuDualMode, form.mnuLaunchOnStart}));
    EXPECT_EQ(form.mnuLaunchOnStart->text(), "Launch Tandemic when computer starts");
}

TEST(Tray, InstallUpdatesOnlyAfterAnUpdateWasFound) {
    MainFormHarness h;
    TMainForm& form = h.create();
    // The tray menu holds five items in a fixed order; which of the two update items shows is
    // decided each time the menu pops up, from UpdateAvailable.
    const QList<QAction*> items = form.SysTrayPopup->actions();
    ASSERT_EQ(items.size(), 5);
    EXPECT_EQ(items[0]->text(), "Show");
    EXPECT_EQ(items[1]->text(), "Check for Updates");
    EXPECT_EQ(items[2]->text(), "Install Updates");
    EXPECT_TRUE(items[3]->isSeparator());
    EXPECT_EQ(items[4]->text(), "Exit");
    form.SysTrayPopupPopup();
    EXPECT_FALSE(form.InstallUpdatesItem->isVisible());
    EXPECT_TRUE(form.mnuTrayCheckForUpdates->isVisible());
    form.UpdateAvailable = true;
    form.SysTrayPopupPopup();
    EXPECT_TRUE(form.InstallUpdatesItem->isVisible());
    EXPECT_FALSE(form.mnuTrayCheckForUpdates->isVisible());
}

// ---------------------------------------------------------------------------------------------
// Raw mouse input and device recognition

TEST(DeviceRecognition, DualModeRegistersRawInputAndNamesTheHalves) {
    MainFormHarness h;
    TMainForm& form = h.create();
    h.platform.Mice.SetDeviceName(11, "Tandemic Glide - Left");
    // Nothing reads mice before Dual Mode registers raw input.
    EXPECT_FALSE(h.platform.Mice.Inject({11, 0, 0, 3, 0}));  // nothing is read before

    form.mnuDualMode->trigger();
    EXPECT_TRUE(form.pnWhichDevice->isVisibleTo(&form));
    EXPECT_TRUE(form.Tandemic->MouseFilterEnabled);
    EXPECT_EQ(form.Tandemic->MouseFilterMode, 4);
    EXPECT_EQ(form.RawInput->Mode, 0);
    EXPECT_EQ(form.RawInput->Multiplier, 10.0);
    // The panel shows the stored mode 3 while the run's filter mode is 4.
    EXPECT_TRUE(form.rbRawMode3->isChecked());  // the stored mode 3, shown before the switch
    EXPECT_TRUE(form.rbAccelMod->isChecked());

    EXPECT_TRUE(h.platform.Mice.Inject({11, 0, 0, 3, 0}));
    EXPECT_EQ(form.RawInput->LeftDevice, 11);
    EXPECT_EQ(form.labLeftDevice->text(), "11");
    // Device 11 is taken as the left half by its name, and both labels show its number.
    EXPECT_EQ(form.labActiveHandle->text(), "11 1");

    // An unnamed device is assigned by a click on its square after it moved.
    EXPECT_TRUE(h.platform.Mice.Inject({27, 0, 0, 1, 1}));
    EXPECT_EQ(form.RawInput->RightDevice, 0);
    QTest::mouseClick(form.pnRightTandemic, Qt::LeftButton);
    EXPECT_EQ(form.RawInput->RightDevice, 27);
    EXPECT_EQ(form.labRightDevice->text(), "27");

    form.Button1->click();
    EXPECT_FALSE(form.pnWhichDevice->isVisibleTo(&form));
}

TEST(DeviceRecognition, ModeChangesAreStored) {
    MainFormHarness h;
    TMainForm& form = h.create();
    form.rbRawMode2->click();
    EXPECT_EQ(form.Tandemic->MouseFilterMode, 2);
    // The slider's 25 is shown as 25 / 10 = 2.5 while the multiplier itself holds 25.0; both
    // changes are saved at once.
    form.tbRawMultiplier->setValue(25);
    EXPECT_EQ(form.labCursorSpeed->text(), "2.5");
    EXPECT_EQ(form.RawInput->Multiplier, 25.0);
    const std::string saved = ReadFile(h.configFile());
    EXPECT_NE(saved.find("RawInputMouseMode=2"), std::string::npos) << saved;
    EXPECT_NE(saved.find("RawInputMouseMultiplier=25"), std::string::npos) << saved;
}

// ---------------------------------------------------------------------------------------------
// Autostart

TEST(AutoStart, TheOptionsItemRegistersAndSaves) {
    MainFormHarness h;
    TMainForm& form = h.create();
    // The popup sets the check mark from the registration, off at first.
    form.mnuOptionsPopup();
    EXPECT_FALSE(form.mnuLaunchOnStart->isChecked());
    form.mnuLaunchOnStart->trigger();
    EXPECT_TRUE(h.autoStart.registered);
    // The registered path is the program path the harness gave.
    EXPECT_EQ(h.autoStart.programPath, MainFormHarness::ProgramPath());
    EXPECT_NE(ReadFile(h.configFile()).find("AutoStart=1"), std::string::npos);
    form.mnuLaunchOnStart->trigger();
    EXPECT_FALSE(h.autoStart.registered);
    EXPECT_NE(ReadFile(h.configFile()).find("AutoStart=0"), std::string::npos);
}

// ---------------------------------------------------------------------------------------------
// The real services: no halves, no uinput, no tray; the program starts and ends cleanly.

TEST(SystemStart, StartsAndEndsWithoutDevices) {
    TempFolder home;
    TMainFormConfig config;
    config.HomeFolder = home.path().string();
    config.ProgramPath = MainFormHarness::ProgramPath();
    config.Arguments = {QString::fromStdString(config.ProgramPath), "--debug"};
    // A window on the real services, without the harness: no simulated platform, and the macro
    // thread started.
    auto form = std::make_unique<TMainForm>(config);
    ASSERT_NE(form->KeyEngine, nullptr);
    ASSERT_NE(form->MacroThread, nullptr);
    EXPECT_TRUE(form->MacroThread->Running());
    ASSERT_NE(form->Programmer, nullptr);
    EXPECT_EQ(form->DeviceType(), "Tandemic Crest");
    EXPECT_GT(form->PresetsNode->childCount(), 0);
    // An empty action plays nothing; the short wait lets the macro thread take it.
    form->Tandemic->QueueAction("");  // nothing to play
    QTest::qWait(50);
    // A program that cannot start is logged from the macro thread; the line reaches the log
    // widget on the GUI thread.
    form->Tandemic->QueueAction("{run /nonexistent/tandemic-test-program}");
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return form->DebugMemo->toPlainText().contains("/nonexistent/tandemic-test-program");
        },
        5000));
    // The window is destroyed inside the test, so ending the macro thread and the real services is
    // part of it.
    form.reset();
}

TEST(SystemStart, DialogsAreBuiltWhenFirstOpenedNotAtStart) {
    MainFormHarness h;
    TMainForm& form = h.create();
    // What a start must not spend time on: the file dialog, the product pictures, the
    // developer and device windows.
    struct Member {
        const char* name;
        bool built;
    };
    // Each member is read through IsBuilt before anything opens a dialog.
    const Member members[] = {
        {"frmNewProfile", form.frmNewProfile.IsBuilt()},
        {"frmNewLayout", form.frmNewLayout.IsBuilt()},
        {"frmMacroSettings", form.frmMacroSettings.IsBuilt()},
        {"frmActionsWithMouse", form.frmActionsWithMouse.IsBuilt()},
        {"frmMouseActionSettings", form.frmMouseActionSettings.IsBuilt()},
        {"frmEditLayout", form.frmEditLayout.IsBuilt()},
        {"frmClearAssignment", form.frmClearAssignment.IsBuilt()},
        {"ModifiersForm", form.ModifiersForm.IsBuilt()},
        {"ChangeProductForm", form.ChangeProductForm.IsBuilt()},
        {"OpenDialogLayout", form.OpenDialogLayout.IsBuilt()},
        {"SelectDevicesForm", form.SelectDevicesForm.IsBuilt()},
        {"frmTandemicSaveProgress", form.frmTandemicSaveProgress.IsBuilt()},
        {"FirmwareUpdateForm", form.FirmwareUpdateForm.IsBuilt()},
        {"RFChannelForm", form.RFChannelForm.IsBuilt()},
        {"frmUploadMatrix", form.frmUploadMatrix.IsBuilt()},
        {"DevToolsForm", form.DevToolsForm.IsBuilt()},
        {"DeviceCreatorForm", form.DeviceCreatorForm.IsBuilt()},
        {"frmRawInputHandler", form.frmRawInputHandler.IsBuilt()},
    };
    for (const Member& m : members) EXPECT_FALSE(m.built) << m.name;
    // No file dialog exists yet among the window's children.
    EXPECT_TRUE(form.findChildren<QFileDialog*>().isEmpty());

    // Opened twice, built once, and it is the dialog that was shown.
    std::vector<QDialog*> shown;
    // Records each dialog handed to the handler and cancels it.
    form.DialogHandler = [&](QDialog& dialog) {
        shown.push_back(&dialog);
        return int(QDialog::Rejected);
    };
    form.MenuItem8->trigger();  // "Import Key Layout"
    form.MenuItem8->trigger();
    ASSERT_EQ(shown.size(), 2u);
    // Both openings get the same dialog object, and one QFileDialog is all that was built.
    EXPECT_EQ(shown[0], shown[1]);
    EXPECT_EQ(shown[0], static_cast<QDialog*>(form.OpenDialogLayout.get()));
    EXPECT_EQ(form.findChildren<QFileDialog*>().size(), 1);
    EXPECT_EQ(form.OpenDialogLayout->windowTitle(), "Import Key Layout");
}

TEST(SystemStart, ReadsTheLayoutFolderOnce) {
    MainFormHarness h;
    // An unreadable layout says so each time the folder is read.
    std::filesystem::create_directories(h.productFolder());
    // A layout cut off in the middle of its JSON, so reading it fails and is logged.
    std::ofstream(h.productFolder() + "Torn.tandemiclayout") << "{\"version\": 3, \"items\": [";
    std::ofstream(h.configFile()) << "[tandemic]\nDeviceType=Tandemic Crest\n";
    TMainForm& form = h.create({"--debug"});
    const QStringList lines = MemoLines(form).filter("layout file not readable");
    // One log line means the folder was read once at start.
    EXPECT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
    // The presets still load beside the unreadable user layout.
    EXPECT_FALSE(form.Tandemic->PresetLayouts.empty());
}

TEST(SettingsDialog, AcceptedFolderIsSavedAndItsLayoutsShown) {
    MainFormHarness h;
    TMainForm& form = h.create();
    // Another root with one layout of the product.
    const std::string other = h.homePath() + "elsewhere/";
    std::filesystem::create_directories(other);
    // The settings dialog is answered by entering the other root and pressing OK; the check inside
    // fails if any other dialog reaches the handler.
    form.DialogHandler = [&](QDialog& dialog) {
        EXPECT_EQ(&dialog, static_cast<QDialog*>(form.SettingsForm.get()));
        form.SettingsForm->LayoutsFolder->setText(QString::fromStdString(other));
        form.SettingsForm->Button1Click();
        return dialog.result();
    };
    nlohmann::json layout = nlohmann::json::parse(ReadFile(
        std::string(TANDEMIC_TEST_BIN_DIR) + "/layouts/Tandemic Crest/QWERTY.tandemiclayout"));
    layout["name"] = "Elsewhere";
    std::filesystem::create_directories(other + "Tandemic Crest");
    std::ofstream(other + "Tandemic Crest/Elsewhere.tandemiclayout") << layout.dump(2);

    form.SettingsBtn->trigger();
    // The product folder is the accepted root plus the product name, and the root is saved as
    // LayoutsFolder.
    EXPECT_EQ(form.ProductLayoutsFolder(), other + "Tandemic Crest/");
    EXPECT_NE(ReadFile(h.configFile()).find("LayoutsFolder=" + other), std::string::npos);
    // The tree's user layouts are those of the new root only.
    ASSERT_EQ(form.MyLayoutsNode->childCount(), 1);
    EXPECT_EQ(form.MyLayoutsNode->child(0)->text(0), "Elsewhere");
}

TEST(Tray, ShowTimerOffersTheProductChoiceUntilAProductIsStored) {
    MainFormHarness h;
    TMainForm& form = h.create();
    int choices = 0;
    form.DialogHandler = [&](QDialog&) {
        ++choices;
        return int(QDialog::Rejected);
    };
    form.show();
    // Showing the window starts timerShow; its handler offers the product choice, with no product
    // stored, and stops the timer.
    EXPECT_TRUE(form.timerShow->isActive());
    form.timerShowTimer();
    EXPECT_EQ(choices, 1);
    EXPECT_FALSE(form.timerShow->isActive());

    // Not on top of a modal dialog that is already open.
    QDialog modal(&form);
    // The handler runs while a modal dialog waits in exec, and the choice does not open on top of
    // it.
    QTimer::singleShot(0, &modal, [&] {
        form.timerShowTimer();
        modal.reject();
    });
    modal.exec();
    EXPECT_EQ(choices, 1);

    // With a stored product the choice is not offered at all.
    form.Settings.StoredDeviceType = "Tandemic Glide";
    form.timerShowTimer();
    EXPECT_EQ(choices, 1);
}

TEST(Installed, FindsItsDataInShareAndItsIconInTheDesktopsTheme) {
    test::MainFormHarness h;
    // The program sits in <prefix>/bin with its data linked under share, so the window must find
    // both from the program path.
    h.UseInstalledLayout();
    TMainForm& form = h.create();
    // ResourcePath becomes share/tandemic/ under the prefix.
    EXPECT_EQ(form.ResourcePath, (h.programFolder->path() / "share/tandemic/").string());
    EXPECT_FALSE(form.Tandemic->PresetLayouts.empty());
    EXPECT_GE(form.TabControl1->count(), 1);
    // The generated icon (256 pixels), not the small picture drawn when none is found.
    EXPECT_TRUE(form.windowIcon().availableSizes().contains(QSize(256, 256)));
    // The tray icon carries the same 256 pixel size.
    EXPECT_TRUE(form.TrayIcon1->icon().availableSizes().contains(QSize(256, 256)));
}
