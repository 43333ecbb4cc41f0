// trelm-demo: the client's main road for a pedometer, end to end, without windows.
#include "Demo.h"

int main(int argc, char** argv) { return demo::DemoMain(argc, argv); }
