// A driver that picks its interpreter by the system it is built for.
#ifdef _WIN32
constexpr const char* interpreter = "cmd.exe";
#else
constexpr const char* interpreter = "/bin/sh";
#endif
