// A plug-in the loader tests load by name and by path.
extern "C" __attribute__((visibility("default"))) int TestLibAnswer() { return 42; }
