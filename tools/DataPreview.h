#pragma once

#include <filesystem>

namespace tandemic::datagen {

// Pictures for review, made from the written data through the model as the program reads it:
// each product's first view with the "QWERTY" key faces in place, and the caps of one category
// of "Standard". Returns false when something could not be read or written.
bool WritePreviews(const std::filesystem::path& dataFolder, const std::filesystem::path& outFolder);

}  // namespace tandemic::datagen
