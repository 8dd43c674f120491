/*
 * Recolouring replaces the red, green and blue of each pixel and keeps its alpha. TintCanvas picks
 * a loop by the QImage's format and converts any other format through 32-bit ARGB and back. The
 * RgbaImage helpers wrap the picture's own pixel buffer in a QImage without copying it.
 * PrepareForDrawing must run before TakeAsCanvas hands the buffer to a QImage that frees it.
 */
#include "TintUnit.h"

#include <cstring>
#include <memory>
#include <vector>

namespace tandemic {

namespace {

uchar Premultiplied(int value, int alpha) {
    // Scales a channel by alpha/255, rounded to nearest: value 200 with alpha 100 gives (20000 +
    // 127) / 255 = 78.
    return static_cast<uchar>((value * alpha + 127) / 255);
}

void TintRgba8888(QImage& image, const QColor& colour) {
    const auto r = static_cast<uchar>(colour.red());
    const auto g = static_cast<uchar>(colour.green());
    const auto b = static_cast<uchar>(colour.blue());
    // RGBX8888 takes the straight branch; its fourth byte is kept as it is.
    const bool premultiplied = image.format() == QImage::Format_RGBA8888_Premultiplied;
    for (int y = 0; y < image.height(); ++y) {
        uchar* p = image.scanLine(y);
        // In the RGBA8888 formats the bytes in memory are R, G, B, A, and p[3] is the pixel's own
        // alpha.
        for (int x = 0; x < image.width(); ++x, p += 4) {
            if (premultiplied) {
                p[0] = Premultiplied(r, p[3]);
                p[1] = Premultiplied(g, p[3]);
                p[2] = Premultiplied(b, p[3]);
            } else {
                p[0] = r;
                p[1] = g;
                p[2] = b;
            }
        }
    }
}

void TintArgb32(QImage& image, const QColor& colour) {
    // The colour's own alpha is dropped; only the pixel's alpha survives.
    const QRgb rgb = colour.rgb() & 0x00FFFFFFu;
    const bool premultiplied = image.format() == QImage::Format_ARGB32_Premultiplied;
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // The pixel's alpha byte is kept; in RGB32 that byte is 0xFF.
            const QRgb pixel = rgb | (line[x] & 0xFF000000u);
            // In a premultiplied format the new colour is scaled by the pixel's alpha, so a
            // half-transparent pixel gets half the channel values.
            line[x] = premultiplied ? qPremultiply(pixel) : pixel;
        }
    }
}

}  // namespace

void TintCanvas(QImage& Canvas, const QColor& Colour) {
    switch (Canvas.format()) {
        case QImage::Format_RGBA8888:
        case QImage::Format_RGBA8888_Premultiplied:
        case QImage::Format_RGBX8888:
            TintRgba8888(Canvas, Colour);
            return;
        case QImage::Format_ARGB32:
        case QImage::Format_ARGB32_Premultiplied:
        case QImage::Format_RGB32:
            TintArgb32(Canvas, Colour);
            return;
        default: {
            // Rare formats go through a 32-bit copy and back.
            const QImage::Format original = Canvas.format();
            // An image with an alpha channel goes to ARGB32 so its opacity survives the round
            // trip. The result replaces Canvas with a new image in the original format.
            QImage wide = Canvas.convertToFormat(Canvas.hasAlphaChannel() ? QImage::Format_ARGB32
                                                                          : QImage::Format_RGB32);
            TintArgb32(wide, Colour);
            Canvas = wide.convertToFormat(original);
            return;
        }
    }
}

namespace {

QImage::Format FormatOf(const RgbaImage& Image) {
    return Image.Layout == RgbaImage::PixelLayout::PremultipliedArgb32
               ? QImage::Format_ARGB32_Premultiplied
               : QImage::Format_RGBA8888;
}

}  // namespace

void TintImage(RgbaImage& Image, const QColor& Colour) {
    if (Image.IsNull()) return;
    // FormatOf gives only formats that TintCanvas handles in place, so the tint is written
    // straight into Image.Pixels and the conversion branch never replaces this canvas.
    QImage canvas(Image.Pixels.data(), Image.Width, Image.Height, Image.Stride(), FormatOf(Image));
    TintCanvas(canvas, Colour);
}

QImage ImageView(const RgbaImage& Image) {
    if (Image.IsNull()) return {};
    // Built over a const pointer, so the view is read-only and shares the picture's pixels.
    return QImage(Image.Pixels.data(), Image.Width, Image.Height, Image.Stride(), FormatOf(Image));
}

void PrepareForDrawing(RgbaImage& Image) {
    if (Image.Layout == RgbaImage::PixelLayout::PremultipliedArgb32) return;
    // Each pixel in its own place, with the rounding Qt's own conversion uses; no QImage, which
    // could hand a large conversion to Qt's thread pool.
    uint8_t* p = Image.Pixels.data();
    // The buffer is walked as one run of 4-byte pixels.
    const size_t count = Image.Pixels.size() / 4;
    for (size_t i = 0; i < count; ++i, p += 4) {
        // memcpy stores the QRgb in the machine's own byte order, which is how
        // Format_ARGB32_Premultiplied lays out its pixels.
        const QRgb pixel = qPremultiply(qRgba(p[0], p[1], p[2], p[3]));
        std::memcpy(p, &pixel, sizeof pixel);
    }
    // The layout flag is updated, so a second call returns at once.
    Image.Layout = RgbaImage::PixelLayout::PremultipliedArgb32;
}

QImage TakeAsCanvas(RgbaImage&& Image) {
    PrepareForDrawing(Image);
    // The null check comes after PrepareForDrawing, which does nothing to a null picture that has
    // no pixels.
    if (Image.IsNull()) return {};
    // The vector is moved to the heap, so its buffer keeps its address while the QImage uses it.
    auto pixels = std::make_unique<std::vector<uint8_t>>(std::move(Image.Pixels));
    // Writable and not shared, the image is drawn on where it lies; it frees the pixels with
    // its last copy.
    QImage canvas(
        pixels->data(), Image.Width, Image.Height, Image.Stride(),
        QImage::Format_ARGB32_Premultiplied,
        [](void* owned) { delete static_cast<std::vector<uint8_t>*>(owned); }, pixels.get());
    // The unique_ptr lets go only after the image exists; from here the image's cleanup owns the
    // vector.
    pixels.release();
    // The picture is set to null because its pixels now belong to the canvas.
    Image = RgbaImage{};
    return canvas;
}

}  // namespace tandemic
