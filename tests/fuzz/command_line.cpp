// The command-line options the program reads at start, looked up in any list of parameters
// (NUL-separated in the input; the first is the program). Decided here on its own: a parameter
// longer than one character that begins with "-" names an option; its name is the rest, or
// after "--" the rest up to an "=", and it gives the option when it equals the long name or its
// first letter, letter case kept.

#include <QString>
#include <QStringList>

#include "FuzzSupport.h"
#include "MainUnit.h"

using namespace tandemic;

namespace {

bool Gives(const std::string& parameter, const std::string& longName) {
    if (parameter.size() < 2 || parameter[0] != '-') return false;
    std::string name = parameter.substr(1);
    if (name[0] == '-') name = name.substr(1, name.find('=') - 1);
    return name == longName || name == longName.substr(0, 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::InputReader in(data, size);
    static const char* kNames[] = {"minimize", "debug", "pxmode", "PXMODE", "install", "m", ""};
    const std::string longName = kNames[in.Byte() % 7];
    std::vector<std::string> parameters;
    QStringList arguments;
    while (!in.Empty()) {
        const std::string_view field = in.Field();
        // Parameters reach the program as text of the locale's encoding, UTF-8.
        const QString text = QString::fromUtf8(field.data(), static_cast<qsizetype>(field.size()));
        arguments.push_back(text);
        parameters.push_back(text.toStdString());
    }
    bool expected = false;
    for (size_t i = 1; i < parameters.size(); ++i) {
        expected = expected || (!longName.empty() && Gives(parameters[i], longName));
    }
    FUZZ_CHECK(HasOption(arguments, QString::fromStdString(longName)) == expected);
    return 0;
}
