#pragma once

// The device picture: which face each key region shows, the layer colours, and the drawing of
// one view with its faces, the selection and the action marks.

#include <QColor>
#include <QFont>
#include <QImage>
#include <cstdint>
#include <string>

#include "ClassTandemic.h"
#include "ClassTandemicDevice.h"
#include "ClassTandemicLayout.h"
#include "RgbaImage.h"

namespace tandemic {

// Colour of a layer for key faces: grey for no layer and for Default, the layer's own otherwise.
QColor KeyFaceColour(int32_t Layer);
// Colour of a layer's chip: white for no layer and for Default.
QColor LayerColour(int32_t Layer);
// What a face shows: dark on inverted regions, white on Default, the face colour otherwise.
QColor KeyFaceTint(int32_t Layer, bool Inverted);

// The key set a layout's faces and assignments come from: "Standard" when it names none.
std::string LayoutKeySetName(const TTandemicLayout& Layout);

// The face picture of the region's key in the layout, tinted for the layer; none when the key
// set, the key's picture or the default picture is missing. The picture is made on first use
// and kept by the key-set manager; the caller neither frees nor changes it.
const RgbaImage* KeyFaceImage(TTandemic& Tandemic, const TTandemicLayout& Layout, int32_t Layer,
                              const TDeviceRegion& Region);

// The layout's key definition at the region's half, column and row (the last one when a layout
// had several); none when there is none.
const TTandemicLayoutItem* FindItemForRegion(const TTandemicLayout& Layout,
                                             const TDeviceRegion& Region);

enum class TPictureDirection { Left, Right, Up, Down };

// The key an arrow key leads to on the picture from the region From: the nearest region whose
// centre lies that way (within 45 degrees of it), a small step aside counting twice a step
// ahead, so that rows and columns are followed as they lie. From itself when none lies that
// way; the region nearest the top left corner when From is no region the view shows; -1 when
// the view shows none.
int32_t NeighbourRegion(const TTandemicDeviceView& View, int32_t From, TPictureDirection Direction);

// Colour of the small mark of a PC-side action; invalid for other actions.
QColor ActionMarkColour(int32_t Action);

struct TLayoutPictureOptions {
    int32_t SelectedKey = -1;
    bool TestKeyMode = false;  // marks keys the layout has selected
    bool PXMode = false;       // outlines and labels every region
    QFont Font;                // for the region labels
};

// Draws the view's picture with the layout's key faces in the colour of the layout's layer, the
// marks of pressed and PC-side keys, the selection and, in PX mode, the regions. Fills the
// regions' face caches. A view without a picture gets a transparent ground of the usual size.
QImage DrawLayoutPicture(TTandemic& Tandemic, TTandemicDeviceView& View,
                         const TTandemicLayout& Layout, const TLayoutPictureOptions& Options);

}  // namespace tandemic
