// The layout list after a delete, the old version's layouts at a product choice, and what the
// layout dialogs show: on the simulated main window and the dialogs themselves.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTest>
#include <QTreeWidgetItemIterator>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "DialogsTestSupport.h"
#include "FormNewLayout.h"
#include "LayoutFileRules.h"
#include "LayoutNameError.h"
#include "MainFormHarness.h"
#include "OldLayoutsMove.h"
#include "TreeDrawUnit.h"
#include "changeproductunit.h"
#include "formeditlayout.h"
#include "settingsunit.h"

using namespace tandemic;
using namespace tandemic::test;
namespace fs = std::filesystem;

namespace {

constexpr const char* kCrest = "Tandemic Crest";
constexpr const char* kGlide = "Tandemic Glide";

// A layout file of product (none: a file of the old version, which names no product).
void WriteLayout(const std::string& file, const std::string& product) {
    TTandemicLayout layout;
    layout.keySet = "Standard";
    layout.deviceType = product;
    nlohmann::json document = nlohmann::json::parse(layout.ToJsonText());
    if (product.empty()) {
        document.erase("deviceType");
        document["version"] = 2;
    }
    fs::create_directories(fs::path(file).parent_path());
    std::ofstream(file) << document.dump(1);
}

// What the window shows of its layout list.
struct ListState {
    std::string current;
    std::string selectedNode;
    bool deleteEnabled;
    bool assignmentsShown;
    QImage picture;
};

ListState StateOf(const TMainForm& form) {
    const QTreeWidgetItem* node = form.LayoutsTree->currentItem();
    return {form.CurrentLayoutName(), node ? node->text(0).toStdString() : std::string(),
            form.bDeleteLayout->isEnabled(), !form.AssignmentsTree->isHidden(),
            form.imgLayout->Picture};
}

void Select(TMainForm& form, const std::string& name) {
    const auto found = form.LayoutsTree->findItems(QString::fromStdString(name),
                                                   Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_EQ(found.size(), 1) << name;
    form.LayoutsTree->setCurrentItem(found.front());
}

// The New Layout and Edit Layout dialogs on one model ("Work" being edited), each with its name
// box, its error line and its OK.
struct NameDialogs {
    TfrmNewLayout create;
    TfrmEditLayout edit;
    std::vector<std::tuple<QDialog*, QLineEdit*, QLabel*, std::function<void()>>> all;

    explicit NameDialogs(TTandemic& model) {
        create.Tandemic = &model;
        edit.Tandemic = &model;
        edit.OriginalName = "Work";
        all = {
            {&create, create.edLayoutName, create.labError, [this] { create.Button1Click(); }},
            {&edit, edit.edLayoutName, edit.labError, [this] { edit.Button1Click(); }},
        };
    }
};

}  // namespace

TEST(LayoutCommands, DeletingTheOnlyUserLayoutShowsWhatAFreshStartShows) {
    MainFormHarness h;
    WriteLayout(h.productFolder() + "Mine.tandemiclayout", kCrest);
    TMainForm& form = h.create();
    Select(form, "Mine");
    ASSERT_EQ(form.CurrentLayoutName(), "Mine");
    ASSERT_TRUE(form.bDeleteLayout->isEnabled());
    const QImage minePicture = form.imgLayout->Picture;
    form.AskYesNoHandler = [](const QString&) { return true; };
    form.bDeleteLayoutClick();
    ASSERT_FALSE(fs::exists(h.productFolder() + "Mine.tandemiclayout"));
    const ListState after = StateOf(form);

    MainFormHarness fresh;
    fs::create_directories(fresh.productFolder());
    const ListState start = StateOf(fresh.create());
    EXPECT_EQ(after.current, start.current);
    EXPECT_FALSE(after.current.empty());
    EXPECT_EQ(after.selectedNode, start.selectedNode);
    EXPECT_EQ(after.deleteEnabled, start.deleteEnabled);
    EXPECT_FALSE(after.deleteEnabled);  // a preset is current
    EXPECT_EQ(after.assignmentsShown, start.assignmentsShown);
    EXPECT_TRUE(after.picture == start.picture);
    EXPECT_FALSE(after.picture == minePicture);
}

TEST(LayoutCommands, OldLayoutsMoveOnlyIntoTheirOwnProductsFolder) {
    MainFormHarness h;
    const std::string root = h.homePath() + ".tandemic3/";
    WriteLayout(root + "Old.tandemiclayout", "");  // the old version's: a Crest layout
    WriteLayout(root + "Gliding.tandemiclayout", kGlide);
    TMainForm& form = h.create();
    int product = 1;  // Glide first
    form.DialogHandler = [&](QDialog& dialog) {
        form.ChangeProductForm->ImageClick(product);
        return dialog.result();
    };
    std::vector<QString> asked;
    form.AskYesNoHandler = [&asked](const QString& text) {
        asked.push_back(text);
        return true;
    };

    form.ChangeProductBtnClick();
    ASSERT_EQ(form.DeviceType(), kGlide);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(asked[0].endsWith("\n\nGliding.tandemiclayout\n")) << asked[0].toStdString();
    EXPECT_TRUE(fs::exists(h.productFolder(kGlide) + "Gliding.tandemiclayout"));
    EXPECT_FALSE(fs::exists(h.productFolder(kGlide) + "Old.tandemiclayout"));
    EXPECT_TRUE(fs::exists(root + "Old.tandemiclayout"));
    ASSERT_FALSE(h.messages.empty());
    EXPECT_TRUE(h.messages.back().endsWith(
        QString::fromStdString("\n\n1 layout of another product stays in \"" + root +
                               "\"; it moves when its product is chosen.")))
        << h.messages.back().toStdString();
    ASSERT_EQ(form.MyLayoutsNode->childCount(), 1);
    EXPECT_EQ(form.MyLayoutsNode->child(0)->text(0), "Gliding");

    // Its own product takes it, and lists it.
    product = 0;
    asked.clear();
    form.ChangeProductBtnClick();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(asked[0].endsWith("\n\nOld.tandemiclayout\n"));
    EXPECT_TRUE(fs::exists(h.productFolder(kCrest) + "Old.tandemiclayout"));
    ASSERT_EQ(form.MyLayoutsNode->childCount(), 1);
    EXPECT_EQ(form.MyLayoutsNode->child(0)->text(0), "Old");
}

TEST(LayoutCommands, OldLayoutsOfAProductAndWhatTheUserIsToldOfTheOthers) {
    TempFolder temp;
    const std::string root = temp.path().string() + "/";
    WriteLayout(root + "a.tandemiclayout", "");
    WriteLayout(root + "b.tandemiclayout", kCrest);
    WriteLayout(root + "c.tandemiclayout", kGlide);
    WriteLayout(root + "d.tandemiclayout", "Tandemic Crest and Glide");
    temp.write("e.tandemiclayout", "not a layout");
    const std::vector<std::string> all = FindOldLayouts(root);
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(OldLayoutsOfProduct(root, all, kCrest),
              (std::vector<std::string>{"a.tandemiclayout", "b.tandemiclayout"}));
    EXPECT_EQ(OldLayoutsOfProduct(root, all, kGlide), std::vector<std::string>{"c.tandemiclayout"});
    EXPECT_TRUE(OldLayoutsOfProduct(root, all, "Tandemic Glide and Crest").empty());

    OldLayoutsMoveResult moved;
    moved.Moved = {"c.tandemiclayout"};
    EXPECT_EQ(OldLayoutsMoveMessage(moved, root, root + "Tandemic Glide/", 4),
              "Import complete!\nYou will need to re-assign the layer colors due to the new file "
              "formats.  Now the software supports multiple types of Tandemic products.\n\n"
              "4 layouts of other products stay in \"" +
                  root + "\"; each moves when its product is chosen.");
    EXPECT_EQ(OldLayoutsMoveMessage(moved, root, root + "Tandemic Glide/", 0).find("stay"),
              std::string::npos);
}

TEST(LayoutCommands, NamesTooLongForAFileAreRefusedInTheDialogsOwnLine) {
    const std::string tooLong =
        "The name is too long for a file name: at most 240 bytes (a letter outside A to Z can "
        "take 2 to 4)";
    std::string twoByte;
    for (int i = 0; i < 120; ++i) twoByte += "\xC3\xA9";  // é
    struct Case {
        std::string name;
        std::string problem;
    };
    const Case cases[] = {
        {std::string(240, 'a'), ""},      {std::string(241, 'a'), tooLong},
        {std::string(250, 'W'), tooLong}, {twoByte, ""},  // 120 letters, 240 bytes
        {twoByte + "\xC3\xA9", tooLong},                  // 121 letters, 242 bytes
    };
    test::DialogsModel env;
    for (const Case& c : cases) {
        EXPECT_EQ(CheckNewLayoutName(&env.model, c.name), c.problem) << c.name.size();
        EXPECT_EQ(CheckEditedLayoutName(&env.model, c.name, "Work"), c.problem) << c.name.size();
    }

    // Each dialog says it under the name and stays open; a name that fits then closes it.
    NameDialogs named(env.model);
    const auto& dialogs = named.all;
    for (const auto& [dialog, box, label, ok] : dialogs) {
        dialog->show();
        box->setText(QString(250, 'W'));
        ok();
        EXPECT_TRUE(dialog->isVisible()) << dialog->objectName().toStdString();
        EXPECT_FALSE(label->isHidden());
        EXPECT_EQ(label->text().toStdString(), tooLong);
        box->setText(QString(240, 'W'));
        ok();
        EXPECT_EQ(dialog->result(), QDialog::Accepted) << dialog->objectName().toStdString();
    }
}

TEST(LayoutCommands, TheNameErrorLineIsShownWhole) {
    test::DialogsModel env;
    NameDialogs named(env.model);
    const auto& dialogs = named.all;
    // A message of one line, from the dialog's own check, and the longest the checks give,
    // which takes two lines (the window manager resizes the dialog after the line is shown).
    const std::string longest = CheckNewLayoutName(&env.model, std::string(300, 'W'));
    ASSERT_FALSE(longest.empty());
    for (const auto& [dialog, box, label, ok] : dialogs) {
        for (int round = 0; round < 2; ++round) {
            dialog->show();
            box->setText(QString());
            if (round == 0) {
                ok();
            } else {
                ShowLayoutNameProblem(*label, *box, longest);
            }
            QTest::qWait(20);
            const std::string what =
                dialog->objectName().toStdString() + " showing " + label->text().toStdString();
            EXPECT_FALSE(label->isHidden()) << what;
            const QRect shown = QRect(label->mapTo(dialog, QPoint(0, 0)), label->size());
            EXPECT_TRUE(dialog->rect().contains(shown)) << what;
            EXPECT_GE(label->height(), label->heightForWidth(label->width())) << what;
            // The dialog follows what it holds, so a window manager's late resize cannot
            // leave the line squeezed.
            EXPECT_EQ(dialog->size(), dialog->sizeHint()) << what;
            dialog->hide();
        }
    }
}

TEST(LayoutCommands, DialogsHaveOnlyACloseBoxAndAFixedSize) {
    MainFormHarness h;
    TMainForm& form = h.create();
    QDialog* dialogs[] = {form.SettingsForm.get(), form.frmNewLayout, form.frmEditLayout,
                          form.ChangeProductForm};
    for (QDialog* dialog : dialogs) {
        const Qt::WindowFlags flags = dialog->windowFlags();
        const std::string name = dialog->objectName().toStdString();
        // Without the customising hint the window manager adds buttons of its own.
        EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint)) << name;
        EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint)) << name;
        EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint)) << name;
        EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint)) << name;
        dialog->show();
        QTest::qWait(10);
        EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize()) << name;
        dialog->hide();
    }
}

TEST(LayoutCommands, LongNamesEndBeforeTheLayerChip) {
    QTreeWidget tree;
    tree.resize(333, 200);
    QFont font = tree.font();
    font.setPixelSize(19);
    tree.setFont(font);
    auto* group = new QTreeWidgetItem(&tree, {"My Layouts"});
    TTandemicLayout layout;
    layout.name = std::string(60, 'W');
    auto* node = new QTreeWidgetItem(group, {QString::fromStdString(layout.name)});
    SetNodeLayout(*node, &layout);
    tree.expandAll();
    tree.show();
    QTest::qWait(10);

    const QRect row(0, 0, tree.viewport()->width(), 24);
    QImage image(row.size(), QImage::Format_ARGB32);
    image.fill(Qt::black);
    {
        QPainter painter(&image);
        DrawLayoutNode(painter, tree, *node, false, row);
    }
    // The few pixels left of the chip keep the row's background: no letter runs there.
    const QRect chip = LayerChipRect(tree, row);
    const QColor background = tree.palette().color(QPalette::Base);
    for (int x = chip.left() - 4; x < chip.left(); ++x) {
        for (int y = chip.top(); y <= chip.bottom(); ++y) {
            ASSERT_EQ(image.pixelColor(x, y), background) << x << "," << y;
        }
    }
}

// User layouts are listed from the top of their files; a layout's keys are read when it is shown
// or when a layer's special keys need them, and then are its file's.
TEST(LayoutCommands, UserLayoutsAreReadWhenShownOrOnALayerAndAreTheirFiles) {
    MainFormHarness h;
    // A macro on one key each, sending F1, F2, F3 or F4 by name. The first listed is shown at
    // start.
    const auto write = [](const std::string& file, const std::string& text, int usage) {
        TTandemicLayout layout;
        layout.keySet = "Standard";
        layout.deviceType = kCrest;
        layout.Items[3].action = kaMacro;
        layout.Items[3].keyType = 1;
        layout.Items[3].keyCode = usage;
        layout.Items[3].strsetting1 = text;
        ASSERT_TRUE(layout.SaveToFile(file));
    };
    write(h.productFolder() + "Layered.tandemiclayout", "Layered", 0x3A);
    write(h.productFolder() + "Next.tandemiclayout", "Next", 0x3B);
    write(h.productFolder() + "Spare.tandemiclayout", "Spare", 0x3C);
    std::ofstream(h.productFolder() + "Tandemic Crest.json") << R"({"FN_Default": "Layered"})";
    TMainForm& form = h.create();
    TTandemic& model = *form.Tandemic;
    ASSERT_EQ(form.MyLayoutsNode->childCount(), 3);
    EXPECT_EQ(form.CurrentLayoutName(), "Layered");
    EXPECT_FALSE(model.FindLayout("Layered")->Items.IsUnread());
    EXPECT_TRUE(model.FindLayout("Next")->Items.IsUnread());
    EXPECT_TRUE(model.FindLayout("Spare")->Items.IsUnread());
    TTandemicLayoutItem special;
    ASSERT_TRUE(model.FindSpecialKey(0x70, special));  // F1
    EXPECT_EQ(special.strsetting1, "Layered");

    Select(form, "Next");
    EXPECT_EQ(form.CurrentLayoutName(), "Next");
    EXPECT_EQ(model.FindLayout("Next")->Items[3].strsetting1, "Next");
    EXPECT_TRUE(model.FindLayout("Spare")->Items.IsUnread());

    // A layer given to a layout not read yet brings its special keys.
    model.FindLayout("Spare")->Layer = kLayerBlue;
    model.RebuildKeyTable();
    ASSERT_TRUE(model.FindSpecialKey(0x72, special));  // F3
    EXPECT_EQ(special.strsetting1, "Spare");

    // A file of the same name imported is listed beside it; each keeps its own keys.
    TempFolder elsewhere;
    write(elsewhere.path().string() + "/Next.tandemiclayout", "Imported", 0x3D);
    form.InstallLayoutFile(elsewhere.path().string() + "/Next.tandemiclayout");
    ASSERT_EQ(form.MyLayoutsNode->childCount(), 4);
    int imported = 0;
    for (const auto& layout : model.UserLayouts) {
        const std::string text = layout->Items[3].strsetting1;
        if (layout->name == "Layered" || layout->name == "Next" || layout->name == "Spare") {
            EXPECT_EQ(text, layout->name);
        } else {
            EXPECT_EQ(text, "Imported") << layout->name;
            ++imported;
        }
    }
    EXPECT_EQ(imported, 1);
}

namespace {

// A layout file of product whose key index sends keyCode, so that layouts tell apart on the
// picture.
void WriteLayoutSending(const std::string& file, const std::string& product, int index,
                        int keyCode) {
    TTandemicLayout layout;
    layout.keySet = "Standard";
    layout.deviceType = product;
    layout.SetItem(kaKey, index, "", 1, keyCode, 0);
    fs::create_directories(fs::path(file).parent_path());
    ASSERT_TRUE(layout.SaveToFile(file));
}

// The Glide's folder of a switch: three user layouts, the middle one on the Default layer and
// the last on the Blue one, and a preset on the Yellow one.
void WriteGlideLayouts(const MainFormHarness& h) {
    const std::string folder = h.productFolder(kGlide);
    WriteLayoutSending(folder + "Alpha.tandemiclayout", kGlide, 5, 0x04);
    WriteLayoutSending(folder + "Beta.tandemiclayout", kGlide, 5, 0x05);
    WriteLayoutSending(folder + "Gamma.tandemiclayout", kGlide, 5, 0x06);
    std::ofstream(folder + "Tandemic Glide.json")
        << R"({"FN_Default":"Beta","FN_Blue":"Gamma","FN_Yellow":"QWERTY - Blue"})";
}

// The layout a node stands for, among the model's own lists; none for a group or a layout the
// model no longer holds. The node's pointer is only compared, never followed.
const TTandemicLayout* ListedLayoutOf(const TTandemic& model, const QTreeWidgetItem* node) {
    const TTandemicLayout* layout = NodeLayout(node);
    for (const TLayoutList* list : {&model.PresetLayouts, &model.UserLayouts}) {
        for (const auto& listed : *list) {
            if (listed.get() == layout) return listed.get();
        }
    }
    return nullptr;
}

// Every layout node of the tree stands for a layout the model holds, under its name.
::testing::AssertionResult TreeShowsOnlyListedLayouts(const TMainForm& form) {
    for (QTreeWidgetItemIterator it(form.LayoutsTree); *it; ++it) {
        if ((*it)->parent() == nullptr) continue;
        const TTandemicLayout* layout = ListedLayoutOf(*form.Tandemic, *it);
        if (layout == nullptr || QString::fromStdString(layout->name) != (*it)->text(0)) {
            return ::testing::AssertionFailure()
                   << "node \"" << (*it)->text(0).toStdString() << "\" has no listed layout";
        }
    }
    return ::testing::AssertionSuccess();
}

// All the window holds of its layouts after a load: the tree in order with each node's layer,
// the model's lists, the current layout and what the editor shows of it.
struct LoadedState {
    QStringList tree;
    QStringList listed;
    std::string current;
    std::string currentNode;
    bool editable;
    bool deleteEnabled;
    bool assignmentsShown;
    QString assignment;
    QImage picture;
    QStringList tabs;
    int viewIndex;
    std::vector<int32_t> keyTableActions;

    bool operator==(const LoadedState&) const = default;
};

void PrintTo(const LoadedState& s, std::ostream* os) {
    *os << "tree [" << s.tree.join(", ").toStdString() << "] listed ["
        << s.listed.join(", ").toStdString() << "] current " << s.current << " node "
        << s.currentNode << " editable " << s.editable << " delete " << s.deleteEnabled
        << " assignments " << s.assignmentsShown << " entry " << s.assignment.toStdString()
        << " tabs [" << s.tabs.join(", ").toStdString() << "] view " << s.viewIndex;
}

LoadedState LoadedStateOf(const TMainForm& form) {
    LoadedState s;
    for (QTreeWidgetItemIterator it(form.LayoutsTree); *it; ++it) {
        const TTandemicLayout* layout = ListedLayoutOf(*form.Tandemic, *it);
        QString line = (*it)->parent() ? (*it)->parent()->text(0) + "/" : QString();
        line += (*it)->text(0);
        if (layout != nullptr) line += " layer " + QString::number(layout->Layer);
        s.tree << line;
    }
    for (const TLayoutList* list : {&form.Tandemic->PresetLayouts, &form.Tandemic->UserLayouts}) {
        for (const auto& layout : *list) {
            s.listed << QString::fromStdString(layout->name) + " layer " +
                            QString::number(layout->Layer) +
                            (layout->IsPreset ? " preset" : " user");
        }
    }
    s.current = form.CurrentLayoutName();
    const QTreeWidgetItem* node = form.LayoutsTree->currentItem();
    s.currentNode = node ? node->text(0).toStdString() : std::string();
    s.editable = form.LayoutEditable;
    s.deleteEnabled = form.bDeleteLayout->isEnabled();
    s.assignmentsShown = !form.AssignmentsTree->isHidden();
    const QTreeWidgetItem* entry = form.AssignmentsTree->currentItem();
    s.assignment = entry ? entry->text(0) : QString();
    s.picture = form.imgLayout->Picture;
    for (int i = 0; i < form.TabControl1->count(); ++i) s.tabs << form.TabControl1->tabText(i);
    s.viewIndex = form.Tandemic->ViewIndex;
    for (const TTandemicLayoutItem& item : form.Tandemic->KeyTable) {
        s.keyTableActions.push_back(item.action);
    }
    return s;
}

// A window that starts on the Glide with its folder as WriteGlideLayouts leaves it.
TMainForm& StartOnGlide(MainFormHarness& h) {
    WriteGlideLayouts(h);
    std::ofstream(h.configFile()) << "[tandemic]\nDeviceType=" << kGlide << "\n";
    return h.create();
}

// Switches the window to product (0 Crest, 1 Glide) through the product dialog.
void SwitchTo(TMainForm& form, int product) {
    form.DialogHandler = [&form, product](QDialog& dialog) {
        form.ChangeProductForm->ImageClick(product);
        return dialog.result();
    };
    form.ChangeProductBtnClick();
}

}  // namespace

// A switch into a product leaves the window as a start on that product does: the same tree,
// layers, current layout, editor state, picture and special keys; a key selected before the
// switch stays selected, on the new current layout.
TEST(ProductSwitch, LeavesTheWindowAsAStartOnTheProductDoes) {
    MainFormHarness started;
    TMainForm& reference = StartOnGlide(started);

    MainFormHarness switched;
    WriteLayoutSending(switched.productFolder(kCrest) + "Mine.tandemiclayout", kCrest, 5, 0x07);
    WriteGlideLayouts(switched);
    TMainForm& form = switched.create();
    SwitchTo(form, 1);
    ASSERT_EQ(form.DeviceType(), kGlide);

    const LoadedState expected = LoadedStateOf(reference);
    EXPECT_EQ(expected.current, "Beta");
    EXPECT_TRUE(expected.editable);
    EXPECT_EQ(expected.tree.mid(0, 4).join(", "),
              "My Layouts, My Layouts/Alpha layer 0, My Layouts/Beta layer 1, "
              "My Layouts/Gamma layer 2");
    EXPECT_EQ(LoadedStateOf(form), expected);
    EXPECT_TRUE(TreeShowsOnlyListedLayouts(form));

    // The same key chosen before the switch and after the start.
    SwitchTo(form, 0);
    ASSERT_EQ(form.DeviceType(), kCrest);
    Select(form, "Mine");
    form.ChooseKey(5);
    ASSERT_FALSE(form.AssignmentsTree->currentItem() == nullptr);
    SwitchTo(form, 1);
    reference.ChooseKey(5);
    reference.RedrawLayout();
    EXPECT_EQ(form.SelectedKey, 5);
    // The load lists the key set once more after the selection, so only the picture shows it.
    LoadedState withKey = LoadedStateOf(reference);
    LoadedState switchedWithKey = LoadedStateOf(form);
    EXPECT_FALSE(withKey.picture == expected.picture);
    withKey.assignment = switchedWithKey.assignment = QString();
    EXPECT_EQ(switchedWithKey, withKey);
}

// A message while the layouts are listed (here a file of a newer format) lets the window paint:
// the tree then shows nothing of the layouts just let go, at a switch and at an import.
TEST(ProductSwitch, TheTreeNeverShowsLayoutsLetGo) {
    MainFormHarness h;
    WriteLayoutSending(h.productFolder(kCrest) + "Mine.tandemiclayout", kCrest, 5, 0x07);
    WriteGlideLayouts(h);
    std::ofstream(h.productFolder(kGlide) + "Newer.tandemiclayout")
        << R"({"version": 99, "deviceType": "Tandemic Glide", "keys": {}})";
    TMainForm& form = h.create();
    int messages = 0;
    form.MessageHandler = [&](const QString& text) {
        if (text != "Can't Load File Version 99") return;
        ++messages;
        EXPECT_TRUE(TreeShowsOnlyListedLayouts(form));
    };

    SwitchTo(form, 1);
    EXPECT_EQ(messages, 1);
    EXPECT_EQ(form.CurrentLayoutName(), "Beta");

    TempFolder elsewhere;
    WriteLayoutSending(elsewhere.path().string() + "/Delta.tandemiclayout", kGlide, 5, 0x08);
    form.InstallLayoutFile(elsewhere.path().string() + "/Delta.tandemiclayout");
    EXPECT_EQ(messages, 2);
    EXPECT_EQ(form.LayoutsTree->findItems("Delta", Qt::MatchExactly | Qt::MatchRecursive).size(),
              1);
    EXPECT_TRUE(TreeShowsOnlyListedLayouts(form));
}
