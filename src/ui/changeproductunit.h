#pragma once

// "Change Product": four product pictures; a click on one chooses that product.

#include <QDialog>
#include <QLabel>
#include <array>
#include <functional>
#include <string>

#include "TandemicSettings.h"

namespace tandemic {

// The pictures Image1 to Image4 show the products in the order of kProductNames.

// A picture that reports clicks.
class TProductPicture : public QLabel {
    Q_OBJECT
public:
    explicit TProductPicture(QWidget* parent);

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // A frame under the pointer and on the focused picture shows what a click would choose.
    void paintEvent(QPaintEvent* event) override;
};

class TChangeProductForm : public QDialog {
    Q_OBJECT
public:
    explicit TChangeProductForm(QWidget* parent = nullptr);

    QLabel* Label1 = nullptr;
    std::array<TProductPicture*, 4> Images{};  // Image1 to Image4

    // The product of the last click.
    std::string ProductName;
    // Set by the owner: makes the product the current one (before the old layouts are moved).
    std::function<void(const std::string& product)> OnProductChosen;
    // Set by the owner: the one-time move of old layouts into the product's folder.
    std::function<void()> OnImportOldLayouts;

    // Shows the pictures of folder ("<product>.png" each); a missing picture shows the name.
    void LoadPictures(const std::string& folder);

    // Image1Click ... Image4Click: choose product index (0 to 3), move old layouts, close with OK.
    void ImageClick(int index);
    void ImportOldLayouts();
};

}  // namespace tandemic
