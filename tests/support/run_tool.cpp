#include "support/run_tool.h"

#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <pwd.h>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <regex>

namespace {

void remove_tree(const std::string& path)
{
    struct stat info;
    if (lstat(path.c_str(), &info) != 0)
        return;
    if (S_ISDIR(info.st_mode)) {
        chmod(path.c_str(), 0700);
        if (DIR* d = opendir(path.c_str())) {
            while (dirent* e = readdir(d)) {
                std::string name = e->d_name;
                if (name != "." && name != "..")
                    remove_tree(path + "/" + name);
            }
            closedir(d);
        }
        rmdir(path.c_str());
    } else {
        unlink(path.c_str());
    }
}

std::string read_fd(int fd)
{
    std::string data;
    char buffer[65536];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0)
        data.append(buffer, static_cast<std::size_t>(n));
    return data;
}

} // namespace

TempDir::TempDir()
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/striper-test-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = buffer.data();
}

TempDir::~TempDir()
{
    remove_tree(path_);
}

void TempDir::write(const std::string& name, const std::string& bytes) const
{
    std::ofstream out(file(name), std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string TempDir::read(const std::string& name) const
{
    return read_file(file(name));
}

bool TempDir::exists(const std::string& name) const
{
    struct stat info;
    return lstat(file(name).c_str(), &info) == 0;
}

std::vector<std::string> TempDir::entries() const
{
    std::vector<std::string> names;
    if (DIR* d = opendir(path_.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string name = e->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream data;
    data << in.rdbuf();
    return data.str();
}

ExecVectors::ExecVectors(std::vector<std::string> argv, const std::vector<std::string>& env)
    : arguments_(std::move(argv)),
      environment_{"PATH=/usr/sbin:/usr/bin:/sbin:/bin", "HOME=/tmp", "LANG=C"}
{
    environment_.insert(environment_.end(), env.begin(), env.end());
    for (std::string& a : arguments_)
        argv_.push_back(a.data());
    argv_.push_back(nullptr);
    for (std::string& e : environment_)
        envp_.push_back(e.data());
    envp_.push_back(nullptr);
}

std::vector<std::string> striper_argv(const std::vector<std::string>& args)
{
    std::vector<std::string> argv = {STRIPER_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

RunResult run_program(const TempDir& dir, const Launch& launch)
{
    std::string input_path = dir.path() + ".stdin";
    {
        std::ofstream in(input_path, std::ios::binary | std::ios::trunc);
        in << launch.input;
    }
    int out_pipe[2], err_pipe[2];
    if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0)
        throw std::runtime_error("pipe failed");

    ExecVectors vectors(launch.argv, launch.env);

    pid_t child = fork();
    if (child == 0) {
        int in = open(input_path.c_str(), O_RDONLY);
        int out = launch.output_file.empty()
                      ? out_pipe[1]
                      : open(launch.output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(in, 0);
        dup2(out, 1);
        dup2(launch.errors_to_output ? out : err_pipe[1], 2);
        for (int fd = 3; fd < 1024; ++fd)
            close(fd);
        if (launch.prepare && !launch.prepare())
            _exit(126);
        if (chdir(dir.path().c_str()) != 0)
            _exit(127);
        execve(vectors.argv()[0], vectors.argv(), vectors.envp());
        _exit(127);
    }
    close(out_pipe[1]);
    close(err_pipe[1]);
    RunResult result;
    // Standard error stays small; read standard output to its end first.
    result.out = read_fd(out_pipe[0]);
    result.err = read_fd(err_pipe[0]);
    close(out_pipe[0]);
    close(err_pipe[0]);
    int status;
    waitpid(child, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    unlink(input_path.c_str());
    return result;
}

RunResult run_striper(const TempDir& dir, const std::vector<std::string>& args,
                      const std::string& input, const std::vector<std::string>& env)
{
    Launch launch;
    launch.argv = striper_argv(args);
    launch.input = input;
    launch.env = env;
    return run_program(dir, launch);
}

std::function<bool()> as_nobody()
{
    const passwd* nobody = getpwnam("nobody");
    uid_t uid = nobody ? nobody->pw_uid : 65534;
    gid_t gid = nobody ? nobody->pw_gid : 65534;
    return [uid, gid] {
        return setgroups(0, nullptr) == 0 && setgid(gid) == 0 && setuid(uid) == 0;
    };
}

std::string console_lines(const std::vector<std::string>& lines)
{
    std::string out;
    for (const std::string& line : lines)
        out += line + "\r\n";
    return out;
}

std::string report_prefix(const std::string& error_text)
{
    return "\r\n" + error_text + "\r\nline=[No line number]  module=STRIPMOD at address ";
}

bool ends_with_report_location(const std::string& out)
{
    static const std::regex location("[0-9A-F]{4}:[0-9A-F]{4}\r\n$");
    return out.size() >= 11 && std::regex_search(out.substr(out.size() - 11), location);
}
