// The message a second start hands to the running program, and a command line of the same
// parameters. The parameters survive another hand-over unchanged.

#include <QString>
#include <QStringList>

#include "FuzzSupport.h"
#include "MainUnit.h"

using namespace tandemic;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QStringList parameters = SplitInstanceParameters(QString::fromUtf8(bytes));
    FUZZ_CHECK(SplitInstanceParameters(JoinInstanceParameters(parameters)) == parameters);

    const QStringList files = InstallFilesOf(parameters);
    FUZZ_CHECK(files.size() <= parameters.size() / 2);
    for (const QString& file : files) FUZZ_CHECK(parameters.contains(file));

    QStringList arguments = parameters;
    arguments.prepend("tandemic");
    const bool minimize = HasOption(arguments, "minimize");
    // Only a parameter starting with "-" names an option.
    bool dash = false;
    for (const QString& p : parameters) dash = dash || (p.size() > 1 && p.startsWith('-'));
    FUZZ_CHECK(!minimize || dash);
    return 0;
}
