/*
 * Shows a fixed dialog of four product pictures in a two-by-two grid, where choosing a picture
 * picks the product at the same index of kProductNames. Each TProductPicture emits clicked for a
 * left release over it or for Space or Enter while it has the focus. The dialog maps that signal
 * to the picture's index, stores the name, calls the owner's product callback and then the import
 * callback, and closes accepted.
 */
#include "changeproductunit.h"

#include <QFont>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

namespace tandemic {

namespace {

constexpr int kPictureWidth = 225;
constexpr int kPictureHeight = 177;
// Top-left corners: the columns at x 12 and 244 leave 7 pixels between the 225-wide pictures, and
// the rows at y 40 and 226 leave 9 pixels between the 177-high ones, below the heading.
constexpr std::array<QPoint, 4> kPicturePlaces = {QPoint(12, 40), QPoint(244, 40), QPoint(12, 226),
                                                  QPoint(244, 226)};

}  // namespace

TProductPicture::TProductPicture(QWidget* parent) : QLabel(parent) { setAttribute(Qt::WA_Hover); }

void TProductPicture::paintEvent(QPaintEvent* event) {
    QLabel::paintEvent(event);
    // Drawn after the label's own painting so the frame lies over the picture; the constructor's
    // WA_Hover makes entering and leaving repaint it.
    if (!hasFocus() && !underMouse()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(palette().color(QPalette::Highlight), 3));
    painter.setBrush(Qt::NoBrush);
    // Insetting by half the 3-pixel pen keeps the whole stroke inside the widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), 8, 8);
}

void TProductPicture::mouseReleaseEvent(QMouseEvent* event) {
    // A press dragged off the picture before release chooses nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        emit clicked();
    }
    QLabel::mouseReleaseEvent(event);
}

void TProductPicture::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return ||
        event->key() == Qt::Key_Enter) {
        emit clicked();
        // The key is left accepted and not passed on, so it does not also reach the dialog.
        return;
    }
    QLabel::keyPressEvent(event);
}

TChangeProductForm::TChangeProductForm(QWidget* parent) : QDialog(parent) {
    setObjectName("ChangeProductForm");
    setWindowTitle("Change Product");
    // Only the close box.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);

    Label1 = new QLabel("Choose a Tandemic Product", this);
    Label1->setObjectName("Label1");
    QFont headingFont = Label1->font();
    headingFont.setBold(true);
    headingFont.setPixelSize(16);
    Label1->setFont(headingFont);
    Label1->setGeometry(12, 8, 457, 24);

    for (size_t i = 0; i < Images.size(); ++i) {
        auto* image = new TProductPicture(this);
        image->setObjectName(QString("Image%1").arg(i + 1));
        image->setGeometry(QRect(kPicturePlaces[i], QSize(kPictureWidth, kPictureHeight)));
        image->setCursor(Qt::PointingHandCursor);
        image->setAlignment(Qt::AlignCenter);
        image->setFocusPolicy(Qt::StrongFocus);
        image->setToolTip(kProductNames[i]);
        image->setAccessibleName(kProductNames[i]);
        connect(image, &TProductPicture::clicked, this,
                [this, i] { ImageClick(static_cast<int>(i)); });
        Images[i] = image;
    }
    // 481 by 415: the pictures' right and bottom edges at 469 and 403, plus a 12-pixel margin.
    setFixedSize(244 + kPictureWidth + 12, 226 + kPictureHeight + 12);
}

void TChangeProductForm::LoadPictures(const std::string& folder) {
    for (size_t i = 0; i < Images.size(); ++i) {
        // The folder is joined directly to the name, so it must end with its separator.
        const QString file = QString::fromStdString(folder + kProductNames[i] + ".png");
        QPixmap picture;
        if (picture.load(file)) {
            Images[i]->setPixmap(picture);
            Images[i]->setFrameShape(QFrame::NoFrame);
        } else {
            Images[i]->setText(kProductNames[i]);
            Images[i]->setFrameShape(QFrame::Box);
        }
    }
}

void TChangeProductForm::ImageClick(int index) {
    if (index < 0 || index >= static_cast<int>(kProductNames.size())) return;
    ProductName = kProductNames[static_cast<size_t>(index)];
    // The product is made current before the import runs; an unset callback is skipped.
    if (OnProductChosen) OnProductChosen(ProductName);
    ImportOldLayouts();
    accept();
}

void TChangeProductForm::ImportOldLayouts() {
    if (OnImportOldLayouts) OnImportOldLayouts();
}

}  // namespace tandemic
