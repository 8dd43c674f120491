// Placeholders for the members the window calls before their areas define them. An area that
// defines one of these in its own MainUnit<Area>.cpp deletes the placeholder here.

#include "MainUnit.h"

namespace tandemic {

// ---- Device picture and key selection, assignments tree (picture area) ----
void TMainForm::InitPicture() {}
void TMainForm::RedrawLayout() { imgLayout->update(); }
void TMainForm::ResetKeyFaces() {}
void TMainForm::SelectKey(int32_t) {}
void TMainForm::FillAssignmentsTree() {}

}  // namespace tandemic
