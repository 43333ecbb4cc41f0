// trelmUpdate: fetches the update package, checks it, tells the client and starts the
// package's download program. It reads no arguments and shows nothing.
#include "UpdateApp.h"

CtrelmUpdateApp theApp;

int main() { return AfxWinMain(); }
