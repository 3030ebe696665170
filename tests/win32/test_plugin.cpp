// A loadable library for the module tests.
extern "C" __attribute__((visibility("default"))) int ke_win32_test_answer() {
    return 42;
}
