// trelm-demo: the client's device road for every device kind, end to end, through the
// client program itself.
#include "Demo.h"

int main(int argc, char** argv) { return demo::DemoMain(argc, argv); }
