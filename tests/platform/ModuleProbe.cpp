// A library the module tests load by its Windows name ("TrelmProbe.dll").
extern "C" __attribute__((visibility("default"))) int TrelmProbeAnswer() { return 42; }
