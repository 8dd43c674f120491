#pragma once

// Recolouring of pictures: every pixel takes one flat colour and keeps its own opacity, so a
// picture keeps its shape through its transparency.

#include <QColor>
#include <QImage>

#include "RgbaImage.h"

namespace tandemic {

// Recolours the image the canvas draws on, in place; its format stays.
void TintCanvas(QImage& Canvas, const QColor& Colour);

// Recolours a decoded picture in place.
void TintImage(RgbaImage& Image, const QColor& Colour);

// A read-only view of a decoded picture for drawing; valid while the picture is unchanged.
QImage ImageView(const RgbaImage& Image);

// Brings a decoded picture into the format pictures are drawn on (premultiplied 32-bit ARGB), in
// place; a picture already there stays. Touches nothing else, so it may run on any thread.
void PrepareForDrawing(RgbaImage& Image);

// A picture prepared for drawing as an image that owns its pixels and is drawn on in place (no
// copy is made when a painter begins on it); the picture is left null.
QImage TakeAsCanvas(RgbaImage&& Image);

}  // namespace tandemic
