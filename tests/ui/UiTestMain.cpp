// One QApplication for every widget test of the suite, on the offscreen platform.

#include "QtTestMain.h"

int main(int argc, char** argv) { return tandemic::test::RunTestsInQApplication(argc, argv); }
