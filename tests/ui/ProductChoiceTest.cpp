/*
 * Tests the move of old layouts and the product-choice dialog. FindOldLayouts lists layout files
 * that lie directly in a root folder, and MoveOldLayouts takes such a list into a product folder,
 * splitting it into moved and failed names. OldLayoutsMoveMessage turns that result into the text
 * shown to the user. TChangeProductForm shows four product pictures; a click reports the product,
 * then asks for the import, and closes the dialog as accepted. Each test gets a fresh temporary
 * folder as its root.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QPixmap>
#include <filesystem>

#include "DialogsTestSupport.h"
#include "OldLayoutsMove.h"
#include "changeproductunit.h"

using namespace tandemic;
namespace fs = std::filesystem;

namespace {

class ProductChoice : public ::testing::Test {
protected:
    // Both folders end in "/", as each call here passes them.
    std::string root() const { return temp.path().string() + "/"; }
    std::string target() const { return root() + "Tandemic Glide/"; }

    test::TempFolder temp;
};

TEST_F(ProductChoice, OnlyLayoutsDirectlyInTheRootAreOld) {
    temp.write("b.tandemiclayout", "b");
    temp.write("a.tandemiclayout", "a");
    temp.write("config.ini", "");
    temp.write("Tandemic Crest/c.tandemiclayout", "c");
    // The list is sorted by name although b was written first, and it holds neither other files
    // nor layouts in subfolders.
    EXPECT_EQ(FindOldLayouts(root()),
              (std::vector<std::string>{"a.tandemiclayout", "b.tandemiclayout"}));
    // A missing folder gives an empty list rather than a failure.
    EXPECT_TRUE(FindOldLayouts(root() + "missing/").empty());
    EXPECT_EQ(OldLayoutsQuestion({"a.tandemiclayout", "b.tandemiclayout"}),
              "Existing user layouts have been detected from a previous software version.  Would "
              "you like to import them now?\n\na.tandemiclayout\nb.tandemiclayout\n");
}

TEST_F(ProductChoice, OldLayoutsMoveIntoTheProductFolder) {
    temp.write("a.tandemiclayout", "a");
    temp.write("b.tandemiclayout", "b");
    // The product folder did not exist before; the move creates it.
    const OldLayoutsMoveResult result = MoveOldLayouts(root(), target(), FindOldLayouts(root()));
    EXPECT_EQ(result.Moved, (std::vector<std::string>{"a.tandemiclayout", "b.tandemiclayout"}));
    EXPECT_TRUE(result.Failed.empty());
    EXPECT_EQ(temp.read("Tandemic Glide/a.tandemiclayout"), "a");
    EXPECT_TRUE(FindOldLayouts(root()).empty());
    EXPECT_EQ(OldLayoutsMoveMessage(result, root(), target()),
              "Import complete!\nYou will need to re-assign the layer colors due to the new file "
              "formats.  Now the software supports multiple types of Tandemic products.");
}

TEST_F(ProductChoice, AFileOfTheSameNameIsNeverReplaced) {
    temp.write("a.tandemiclayout", "old a");
    temp.write("b.tandemiclayout", "old b");
    temp.write("Tandemic Glide/a.tandemiclayout", "new a");
    temp.write("Tandemic Glide/B.tandemiclayout", "new B");  // found as the same layout
    // Both names fail: a matches exactly, and b matches "B" regardless of case, so nothing in the
    // product folder is overwritten.
    const OldLayoutsMoveResult result = MoveOldLayouts(root(), target(), FindOldLayouts(root()));
    EXPECT_TRUE(result.Moved.empty());
    EXPECT_EQ(result.Failed, (std::vector<std::string>{"a.tandemiclayout", "b.tandemiclayout"}));
    EXPECT_EQ(temp.read("a.tandemiclayout"), "old a");
    EXPECT_EQ(temp.read("Tandemic Glide/a.tandemiclayout"), "new a");
    EXPECT_EQ(temp.read("Tandemic Glide/B.tandemiclayout"), "new B");
    // Not reported as a success; the files are offered again next time.
    EXPECT_EQ(OldLayoutsMoveMessage(result, root(), target()),
              "These layouts stay in \"" + root() + "\", because \"" + target() +
                  "\" already holds a layout of the same name or cannot be written:\n"
                  "a.tandemiclayout\nb.tandemiclayout\n");
    EXPECT_EQ(FindOldLayouts(root()).size(), 2u);
}

TEST_F(ProductChoice, APartialMoveReportsBoth) {
    temp.write("a.tandemiclayout", "a");
    temp.write("b.tandemiclayout", "b");
    temp.write("Tandemic Glide/b.tandemiclayout", "other b");
    const OldLayoutsMoveResult result = MoveOldLayouts(root(), target(), FindOldLayouts(root()));
    EXPECT_EQ(result.Moved, std::vector<std::string>{"a.tandemiclayout"});
    EXPECT_EQ(result.Failed, std::vector<std::string>{"b.tandemiclayout"});
    const std::string message = OldLayoutsMoveMessage(result, root(), target());
    // rfind at position 0 tests for a prefix: the success text comes first, and the list of
    // failures follows after a blank line.
    EXPECT_EQ(message.rfind("Import complete!\n", 0), 0u);
    EXPECT_NE(message.find("\n\nThese layouts stay in"), std::string::npos);
}

TEST_F(ProductChoice, APictureClickChoosesTheProductThenMovesOldLayouts) {
    TChangeProductForm form;
    EXPECT_EQ(form.windowTitle(), "Change Product");
    EXPECT_EQ(form.Label1->text(), "Choose a Tandemic Product");
    std::vector<std::string> calls;
    form.OnProductChosen = [&](const std::string& product) { calls.push_back(product); };
    form.OnImportOldLayouts = [&] { calls.push_back("import"); };
    // The four pictures form a two by two grid of 225 by 177 pixels; 12 + 225 leaves a 7 pixel gap
    // before the second column at 244.
    const QPoint places[] = {{12, 40}, {244, 40}, {12, 226}, {244, 226}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(form.Images[i]->objectName(), QString("Image%1").arg(i + 1));
        EXPECT_EQ(form.Images[i]->geometry(), QRect(places[i], QSize(225, 177)));
        EXPECT_EQ(form.Images[i]->cursor().shape(), Qt::PointingHandCursor);
    }
    // Index 2 picks the third product; OnProductChosen runs before OnImportOldLayouts, and the
    // dialog ends accepted.
    form.ImageClick(2);
    EXPECT_EQ(calls, (std::vector<std::string>{"Tandemic Glide and Crest", "import"}));
    EXPECT_EQ(form.ProductName, "Tandemic Glide and Crest");
    EXPECT_EQ(form.result(), QDialog::Accepted);
}

TEST_F(ProductChoice, PicturesComeFromTheDataFolder) {
    TChangeProductForm form;
    const std::string folder =
        QCoreApplication::applicationDirPath().toStdString() + "/pictures/products/";
    form.LoadPictures(folder);
    for (int i = 0; i < 4; ++i) {
        ASSERT_FALSE(form.Images[i]->pixmap().isNull()) << kProductNames[i];
        // The pictures come from pictures/products next to the program, each at the grid's 225 by
        // 177 size.
        EXPECT_EQ(form.Images[i]->pixmap().size(), QSize(225, 177));
    }
    form.LoadPictures(temp.path().string() + "/");
    // From a folder without pictures the label stays empty and shows the product name as text
    // instead.
    EXPECT_TRUE(form.Images[3]->pixmap().isNull());
    EXPECT_EQ(form.Images[3]->text(), "Tandemic Crest and Glide");
}

}  // namespace
