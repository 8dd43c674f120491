/*
 * Checks that tinting replaces every pixel's colour with the given one and leaves its alpha as it
 * was. This holds for the RgbaImage form and for QImage canvases of several formats, whose format
 * must also stay the same. An empty RgbaImage stays null.
 */
#include <gtest/gtest.h>

#include "PictureTestSupport.h"
#include "TintUnit.h"

using namespace tandemic;
using test::PixelColour;

TEST(TintUnitTest, EveryPixelTakesTheColourAndKeepsItsOpacity) {
    RgbaImage image = test::SolidImage(3, 1, QColor(10, 20, 30));
    // Transparent, half-transparent and opaque pixels.
    image.Pixels[3] = 0;
    image.Pixels[7] = 128;
    image.Pixels[11] = 255;

    TintImage(image, QColor(29, 215, 233));

    // Even the fully transparent pixel must take the new colour: tinting does not skip it.
    EXPECT_EQ(PixelColour(image, 0, 0), QColor(29, 215, 233, 0));
    EXPECT_EQ(PixelColour(image, 1, 0), QColor(29, 215, 233, 128));
    EXPECT_EQ(PixelColour(image, 2, 0), QColor(29, 215, 233, 255));
}

TEST(TintUnitTest, CanvasesOfEveryFormatKeepTheirFormatAndOpacity) {
    struct Case {
        QImage::Format format;
        int alpha;
    };
    // The two formats without alpha store every pixel as opaque, so their expected alpha is 255.
    // The others keep 128 or 64 through the tint.
    const Case cases[] = {
        {QImage::Format_ARGB32, 128},  {QImage::Format_ARGB32_Premultiplied, 128},
        {QImage::Format_RGBA8888, 64}, {QImage::Format_RGBA8888_Premultiplied, 64},
        {QImage::Format_RGB32, 255},   {QImage::Format_RGB888, 255},
    };
    const QColor colour(255, 128, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        QImage canvas(2, 2, c.format);
        canvas.fill(QColor(0, 0, 255, c.alpha));
        TintCanvas(canvas, colour);
        // A tint that converted the canvas to another format internally must convert it back.
        EXPECT_EQ(canvas.format(), c.format);
        const QColor pixel = PixelColour(canvas, 1, 1);
        EXPECT_EQ(pixel.alpha(), c.alpha);
        // Premultiplied storage rounds the colour of translucent pixels a little.
        EXPECT_NEAR(pixel.red(), 255, 4);
        EXPECT_NEAR(pixel.green(), 128, 4);
        EXPECT_NEAR(pixel.blue(), 0, 4);
    }
}

TEST(TintUnitTest, AnEmptyPictureStaysEmpty) {
    RgbaImage image;
    TintImage(image, Qt::red);
    EXPECT_TRUE(image.IsNull());
}
