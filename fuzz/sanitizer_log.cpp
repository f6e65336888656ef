// Where the sanitizers of a checked build (STRIPER_SANITIZE) report.
//
// The end-to-end tests start the tool with an environment of their own, so
// ASAN_OPTIONS cannot reach it; every sanitized program therefore writes its
// reports to files in the build tree, where .ci/run looks for them. An
// option in the environment still wins over these defaults. The path is
// quoted: the options are split at blanks and colons, which the path of a
// build tree may hold.

extern "C" const char* __asan_default_options()
{
    return "log_path=\"" STRIPER_SANITIZER_LOG "\":halt_on_error=1:detect_leaks=1";
}

extern "C" const char* __ubsan_default_options()
{
    return "log_path=\"" STRIPER_SANITIZER_LOG "\":halt_on_error=1:print_stacktrace=1";
}
