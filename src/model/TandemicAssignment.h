#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tandemic {

// One entry of a key-image set: the action and codes a key gets when its picture is chosen.
class TTandemicAssignment {
public:
    int32_t action = 0;  // a TKeyAction
    std::string name;
    int32_t keyType = 0;
    int32_t keyCode = 0;
    int32_t keyExtra = 0;
};

// The action a key-image file's keyType stands for; "key" for every type without its own.
int32_t KeyTypeToAction(int32_t KeyType);

// "Alt - Right.0240.png" gives name "Alt - Right", keyType 0x02, keyCode 0x40, keyExtra 0:
// the codes are the hex pairs of the last inner extension (a missing third pair is 00, more
// than three are ignored). None when a pair is missing or is not hexadecimal.
std::optional<TTandemicAssignment> AssignmentFromFileName(const std::string& FileName);

}  // namespace tandemic
