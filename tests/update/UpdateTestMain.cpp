// One QApplication for the whole suite (the dialogs need widgets, the requests an event loop),
// on the offscreen platform.

#include "QtTestMain.h"

int main(int argc, char** argv) { return tandemic::test::RunTestsInQApplication(argc, argv); }
