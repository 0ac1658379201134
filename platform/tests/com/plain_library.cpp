// A shared library that is not a server: it exports none of the server functions.
extern "C" __attribute__((visibility("default"))) int com_test_plain_library() { return 42; }
