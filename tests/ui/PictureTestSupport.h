/*
 * Helpers that build test pictures and key sets. SolidImage fills an RGBA buffer. KeyImage wraps
 * such a buffer as a black key face. StandardSet groups two categories of those faces. The two
 * PixelColour overloads read a pixel the same way from either picture type, so a test can check a
 * hand-built RgbaImage and the form's QImage with one call.
 */
#pragma once

// Small fixtures of the device picture and tree tests: solid pictures and a key set built in
// memory.

#include <QColor>
#include <QImage>
#include <cstdint>
#include <memory>
#include <string>

#include "RgbaImage.h"
#include "classtandemickeyset.h"

namespace tandemic::test {

// A picture of one colour and opacity.
inline RgbaImage SolidImage(int width, int height, QColor colour, int alpha = 255) {
    RgbaImage image;
    image.Width = width;
    image.Height = height;
    // The buffer is row-major with four bytes per pixel in red, green, blue, alpha order, which
    // PixelColour reads back; a 2 by 3 picture gets 24 bytes, and a zero width or height leaves it
    // empty so the loop does nothing.
    image.Pixels.resize(static_cast<size_t>(width * height * 4));
    for (size_t i = 0; i < image.Pixels.size(); i += 4) {
        image.Pixels[i] = static_cast<uint8_t>(colour.red());
        image.Pixels[i + 1] = static_cast<uint8_t>(colour.green());
        image.Pixels[i + 2] = static_cast<uint8_t>(colour.blue());
        image.Pixels[i + 3] = static_cast<uint8_t>(alpha);
    }
    return image;
}

inline QColor PixelColour(const RgbaImage& image, int x, int y) {
    // For a width of 32, pixel (2, 1) starts at byte (1 * 32 + 2) * 4 = 136; x and y must lie
    // inside the picture.
    const size_t at = static_cast<size_t>((y * image.Width + x) * 4);
    return QColor(image.Pixels[at], image.Pixels[at + 1], image.Pixels[at + 2],
                  image.Pixels[at + 3]);
}

inline QColor PixelColour(const QImage& image, int x, int y) { return image.pixelColor(x, y); }

inline TKeyImage KeyImage(const std::string& name, int32_t action, int32_t keyType, int32_t keyCode,
                          int32_t keyExtra = 0, int size = 32) {
    TKeyImage image;
    image.name = name;
    image.action = action;
    image.keyType = keyType;
    image.keyCode = keyCode;
    image.keyExtra = keyExtra;
    // Every face is an opaque black square of size by size pixels, so tests that look at faces see
    // only what the form draws over or derives from it.
    image.Image = SolidImage(size, size, Qt::black);
    return image;
}

// A set "Standard" with the categories "1 - Letters" (A, B) and "Mouse" (Left Click).
inline std::unique_ptr<TTandemicKeySet> StandardSet() {
    auto set = std::make_unique<TTandemicKeySet>();
    set->name = "Standard";
    TTandemicKeySetCategory letters;
    letters.name = "1 - Letters";
    letters.Images.push_back(KeyImage("A", 1, 1, 0x04));
    letters.Images.push_back(KeyImage("B", 1, 1, 0x05));
    set->Categories.push_back(std::move(letters));
    TTandemicKeySetCategory mouse;
    mouse.name = "Mouse";
    mouse.Images.push_back(KeyImage("Left Click", 7, 0x10, 0x01));
    set->Categories.push_back(std::move(mouse));
    return set;
}

}  // namespace tandemic::test
