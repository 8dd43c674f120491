#pragma once

// The key matrix file "matrix.dat": for each physical key position the keys of the Default,
// Yellow and Blue layers as (kind, code) byte pairs, 792 bytes with no header. An external
// uploader reads it; nothing here reads it back.

#include <cstdint>
#include <string>

#include "MatrixDefaultsUnit.h"

namespace tandemic {

class TTandemic;

class TTandemicMatrix {
public:
    TTandemicMatrix() { Reset(); }

    TMatrixTable Table{};

    // Back to DefaultMatrix.
    void Reset() { Table = DefaultMatrix; }
    // position 0..131, slot 0..2 (0 Default, 1 Yellow, 2 Blue).
    void SetEntry(int position, int slot, uint8_t kind, uint8_t code);
    // The table byte for byte: position * 6 + slot * 2 is the kind, the byte after it the code.
    std::string Bytes() const;
    // Replaces the file with Bytes(); false when it cannot be written (an old file then stays).
    bool SaveToFile(const std::string& fileName) const;
};

// "<home>/.tandemic3/matrix.dat".
std::string MatrixFilePath(const std::string& homeFolder);

// Fills a matrix from the layouts of the Default, Yellow and Blue layers (user layouts first; a
// missing Yellow or Blue layer takes the Default one) and writes it to matrixPath, creating its
// folder. errorText is empty on success and the message to show otherwise.
bool CreateMatrixFile(const TTandemic& model, const std::string& matrixPath,
                      std::string& errorText);

}  // namespace tandemic
