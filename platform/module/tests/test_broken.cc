// A library that the loader cannot bind: it needs a symbol nobody defines.
extern "C" int TrevaloSymbolNobodyDefines();
extern "C" __attribute__((visibility("default"))) int TestBrokenCall() { return TrevaloSymbolNobodyDefines(); }
