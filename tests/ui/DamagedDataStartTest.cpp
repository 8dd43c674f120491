// The window's start with damaged files in the data folders: they are refused with a log line and
// cost no more than a second over the start with the sound files.

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <filesystem>

#include "MainFormHarness.h"
#include "classtandemickeyset.h"

using namespace tandemic;
using namespace tandemic::test;
namespace fs = std::filesystem;

namespace {

const fs::path kDamaged = TANDEMIC_TEST_DAMAGED_DATA;

struct Start {
    double seconds = 0;
    int tabs = 0;
    QStringList log;
};

// A start of the window on a program folder of its own, after `damage` has changed it.
template <typename Damage>
Start TimedStart(Damage damage) {
    MainFormHarness h;
    h.UsePrivateProgramFolder();
    const fs::path program = h.programPath();
    const fs::path folder = program.parent_path();
    // The key sets are copied too, so damage stays in this start's folder.
    fs::remove(folder / "keysets");
    fs::copy(fs::path(TANDEMIC_TEST_BIN_DIR) / "keysets", folder / "keysets",
             fs::copy_options::recursive);
    damage(folder);
    QElapsedTimer timer;
    timer.start();
    TMainForm& form = h.create({"--debug"});  // the debug log is kept in debug mode
    // Key pictures are decoded when first drawn: draw every one, as a user browsing the whole
    // assignments tree would.
    for (const auto& set : form.KeySetMgr->Sets) {
        for (TTandemicKeySetCategory& category : set->Categories) {
            for (TKeyImage& image : category.Images) form.KeySetMgr->Picture(image);
        }
    }
    Start start;
    start.seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    start.tabs = form.TabControl1->count();
    start.log = form.DebugMemo->toPlainText().split('\n');
    return start;
}

QStringList Refusals(const QStringList& log) {
    QStringList lines;
    for (const QString& line : log) {
        if (line.contains(" not loaded") || line.contains(" left empty")) lines << line;
    }
    return lines;
}

}  // namespace

TEST(DamagedDataStart, ADescriptionWithTenThousandViewsLoadsNoTab) {
    TimedStart([](const fs::path&) {});  // the first start of the suite warms up
    const Start sound = TimedStart([](const fs::path&) {});
    const Start damaged = TimedStart([](const fs::path& folder) {
        fs::copy_file(kDamaged / "device-10000-views.json",
                      folder / "devices/Tandemic Crest/device.json",
                      fs::copy_options::overwrite_existing);
    });
    EXPECT_EQ(sound.tabs, 1);
    EXPECT_TRUE(Refusals(sound.log).isEmpty()) << Refusals(sound.log).join('\n').toStdString();
    EXPECT_EQ(damaged.tabs, 0);
    EXPECT_EQ(Refusals(damaged.log).size(), 1) << damaged.log.join('\n').toStdString();
    EXPECT_TRUE(
        Refusals(damaged.log)
            .value(0)
            .contains("devices/Tandemic Crest/device.json: 10000 views, more than 16: not loaded"))
        << Refusals(damaged.log).value(0).toStdString();
    EXPECT_LT(damaged.seconds - sound.seconds, 1.0) << "the sound start took " << sound.seconds;
}

TEST(DamagedDataStart, DamagedPicturesAreRefusedWithoutDelay) {
    TimedStart([](const fs::path&) {});
    const Start sound = TimedStart([](const fs::path&) {});
    const Start damaged = TimedStart([](const fs::path& folder) {
        // Five key caps whose text chunk claims 2 GB, a cap and a device view of 8000 x 8000.
        for (int i = 1; i <= 5; ++i) {
            fs::copy_file(kDamaged / "png-text-chunk-2gb.png",
                          folder / ("keysets/Standard/Letters/Damaged " + std::to_string(i) +
                                    ".01F" + std::to_string(i) + ".png"));
        }
        fs::copy_file(kDamaged / "png-8000x8000.png",
                      folder / "keysets/Standard/Letters/Big.01FF.png");
        fs::copy_file(kDamaged / "png-8000x8000.png", folder / "devices/Tandemic Crest/Crest.png",
                      fs::copy_options::overwrite_existing);
    });
    EXPECT_TRUE(Refusals(sound.log).isEmpty()) << Refusals(sound.log).join('\n').toStdString();
    EXPECT_EQ(Refusals(damaged.log).size(), 7) << damaged.log.join('\n').toStdString();
    EXPECT_EQ(damaged.tabs, 1);  // the view stays, without its picture
    EXPECT_LT(damaged.seconds - sound.seconds, 1.0) << "the sound start took " << sound.seconds;
}
