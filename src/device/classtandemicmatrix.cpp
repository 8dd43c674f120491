/*
 * Turns the model's Default, Yellow and Blue layer layouts into a fixed table of (kind, code) byte
 * pairs and writes it out in one atomic replace. CreateMatrixFile resolves the three source
 * layouts, fills a TTandemicMatrix through SetEntry, then has SaveToFile write the serialised
 * table from Bytes.
 */
#include "classtandemicmatrix.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "AtomicFileWrite.h"
#include "ClassTandemic.h"
#include "UtilsUnit.h"

namespace tandemic {

void TTandemicMatrix::SetEntry(int position, int slot, uint8_t kind, uint8_t code) {
    TMatrixEntry& entry = Table[static_cast<size_t>(position)];
    // The slot picks a byte pair inside the position's entry: slot 2 writes bytes 4 and 5.
    entry[static_cast<size_t>(slot) * 2] = kind;
    entry[static_cast<size_t>(slot) * 2 + 1] = code;
}

std::string TTandemicMatrix::Bytes() const {
    std::string out;
    out.reserve(kMatrixFileSize);
    // Entries are concatenated with no separator, so file offsets follow directly from position
    // and slot.
    for (const TMatrixEntry& entry : Table) {
        for (uint8_t b : entry) out += static_cast<char>(b);
    }
    return out;
}

bool TTandemicMatrix::SaveToFile(const std::string& fileName) const {
    return WriteFileAtomically(fileName, Bytes());
}

std::string MatrixFilePath(const std::string& homeFolder) {
    return WithTrailingSlash(homeFolder) + ".tandemic3/matrix.dat";
}

bool CreateMatrixFile(const TTandemic& model, const std::string& matrixPath,
                      std::string& errorText) {
    errorText.clear();
    // A folder that cannot be made is not reported here; the write below then fails and reports
    // it.
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(matrixPath).parent_path(), ignored);

    const TTandemicLayout* defaultLayout = model.LayoutForLayerUserFirst(kLayerDefault);
    if (defaultLayout == nullptr) {
        errorText = "Cannot create matrix file.  A Default layer needs to be assigned";
        return false;
    }
    const TTandemicLayout* yellow = model.LayoutForLayerUserFirst(kLayerYellow);
    const TTandemicLayout* blue = model.LayoutForLayerUserFirst(kLayerBlue);
    // The index in this array is the slot number written below.
    const TTandemicLayout* sources[kMatrixSlots] = {defaultLayout, yellow ? yellow : defaultLayout,
                                                    blue ? blue : defaultLayout};

    TTandemicMatrix matrix;
    for (int slot = 0; slot < static_cast<int>(kMatrixSlots); ++slot) {
        for (int position = 0; position < static_cast<int>(kMatrixPositions); ++position) {
            const TTandemicLayoutItem* item = &sources[slot]->Items[static_cast<size_t>(position)];
            // An item left to the default takes the Default layout's item at the same position,
            // which is then written as it is, without the blank-key test below.
            if (item->action == kaDefault) {
                item = &defaultLayout->Items[static_cast<size_t>(position)];
            } else if (item->action == kaKey && item->keyType == 1 && item->keyCode == 0) {
                // A key of type 1 with code 0 is stored as the pair (0, 0).
                matrix.SetEntry(position, slot, 0, 0);
                continue;
            }
            matrix.SetEntry(position, slot, static_cast<uint8_t>(item->keyType & 0xFF),
                            static_cast<uint8_t>(item->keyCode & 0xFF));
        }
    }
    if (!matrix.SaveToFile(matrixPath)) {
        // errno is read at once, before building the message strings can change it.
        const int error = errno;
        errorText = WithSystemReason("Cannot write the matrix file \"" + matrixPath + "\"", error);
        return false;
    }
    return true;
}

}  // namespace tandemic
