// A file name written into a shell command line for the place where it
// stands, held to what the shells themselves do with the line: each line is
// run by dash and by bash once with a plain marker name, which no shell acts
// on, and once with a hostile name. Written right, the hostile name makes
// the command print what the marker made it print, the marker replaced by
// the name, and nothing else happens (no file PWNED appears).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/command_quoting.h"

namespace {

const std::string marker = "MARKER.gra";

// Hostile names, with bytes that no file name may hold as well (a double
// quote, a backslash of its own): the writing must hold for any bytes.
const std::vector<std::string> hostile_names = {
    "a b.gra",
    "it's.gra",
    "$(touch PWNED).gra",
    "`touch PWNED`.gra",
    "'$(touch PWNED)'.gra",
    "\"; touch PWNED; \".gra",
    "x\\\"$(touch PWNED)\\\".gra",
    "y' & touch PWNED & '.gra",
    "\\'$(touch PWNED)'.gra",
    "$HOME #x *?.gra",
    "x{a,b}~!%^.gra",
    "\x83\x5C$(touch PWNED).gra", // ソ: its second byte is a backslash
    "\x83\x5C'$(touch PWNED).gra",
    "${IFS}$((1+1))\\.gra",
};

struct Ran {
    std::string out;
    int status = -1;
    bool pwned = false;
};

// Runs `shell -c line` in a fresh directory and gives its standard output.
Ran run_shell(const char* shell, const std::string& line)
{
    char directory[] = "/tmp/quoting-XXXXXX";
    if (!mkdtemp(directory))
        return {};
    int out[2];
    if (pipe(out) != 0)
        return {};
    pid_t child = fork();
    if (child == 0) {
        dup2(out[1], 1);
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 2);
        close(out[0]);
        close(out[1]);
        if (chdir(directory) == 0)
            execl(shell, shell, "-c", line.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    Ran ran;
    char buffer[4096];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
        ran.out.append(buffer, static_cast<std::size_t>(n));
    close(out[0]);
    int status;
    waitpid(child, &status, 0);
    ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    const std::string pwned = std::string(directory) + "/PWNED";
    ran.pwned = access(pwned.c_str(), F_OK) == 0;
    // PWNED, as a file or an empty directory, is all a command may leave.
    if (unlink(pwned.c_str()) != 0)
        rmdir(pwned.c_str());
    EXPECT_EQ(rmdir(directory), 0) << directory;
    return ran;
}

std::string replaced(std::string text, const std::string& name)
{
    for (std::size_t at = text.find(marker); at != std::string::npos;
         at = text.find(marker, at + name.size()))
        text.replace(at, marker.size(), name);
    return text;
}

// A place for the name: the text in front of it and behind it, and whether
// the name may stand there (false: only a plain name does).
struct Place {
    std::string before;
    std::string after;
    bool safe = true;
};

// The places a template may put the name in, nested at random: quotes of
// each kind, backslashes, $(...) inside double quotes, and around them texts
// that open and close quotes before the name.
class Places {
public:
    explicit Places(unsigned seed) : random_(seed) {}

    Place next(int depth = 0)
    {
        switch (pick(depth < 2 ? 15 : 11)) {
        case 0: return {"", ""};
        case 1: return {"x", ".y"};
        case 2: return {"'a ", " b'"};
        case 3: return {"\"a ", " b\""};
        case 4: return {"\\", ""};
        case 5: return {"\"\\", "\""};
        case 6: return {"$'a ", " b'"};
        case 7: return {"# it's (\n", ""};
        case 8: return {"\"it's\"'say \"' ", ""};
        case 9: return {"$'it\\'s' ", "", false};
        case 10: return {"`printf %s ", "`", false};
        case 11: return around("\"$(printf %s ", ")\"", next(depth + 1));
        case 12: return around("'q'\"r\"\"$(printf s)${HOME:+h}`printf t`\" ", "", next(depth + 1));
        case 13: return around("\"${UNSET:-", "}\"", next(depth + 1), false);
        default: return around("\"$(cat <<E\n", "\nE\n)\"", next(depth + 1), false);
        }
    }

private:
    static Place around(const std::string& before, const std::string& after, Place inner,
                        bool safe = true)
    {
        return {before + inner.before, inner.after + after, safe && inner.safe};
    }

    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }

    std::mt19937 random_;
};

std::string written(const Place& place, const std::string& name)
{
    std::optional<std::string> text =
        platform::name_in_command_line(place.before, name, place.after, Encoding::shift_jis);
    return text ? *text : std::string();
}

TEST(NameInShellCommandLine, DoesWhatAPlainNameDoesInEveryPlace)
{
    const char* shells[] = {"/bin/dash", "/bin/bash"};
    Places places(20260421);
    int refused = 0, run = 0;
    for (int round = 0; round < 120; ++round) {
        const Place place = places.next();
        const std::string head = "printf '<%s>\\n' ";
        const std::string plain_line = head + place.before + marker + place.after;
        for (const char* shell : shells) {
            if (access(shell, X_OK) != 0)
                continue;
            const Ran plain = run_shell(shell, plain_line);
            for (const std::string& name : hostile_names) {
                SCOPED_TRACE(std::string(shell) + ": " + place.before + "*.GRA" + place.after +
                             " with " + name);
                const std::string text = written(place, name);
                if (text.empty()) {
                    // Only a place that the shells do not share may refuse,
                    // and a single quote or backslash inside $'...'.
                    const bool in_dollar_single = place.before.find("$'") != std::string::npos;
                    EXPECT_TRUE(!place.safe || in_dollar_single) << "refused";
                    ++refused;
                    continue;
                }
                const Ran hostile = run_shell(shell, head + place.before + text + place.after);
                ++run;
                EXPECT_FALSE(hostile.pwned) << text;
                EXPECT_EQ(hostile.status, plain.status) << text;
                EXPECT_EQ(hostile.out, replaced(plain.out, name)) << text;
            }
        }
    }
    // Enough lines ran for the comparison to mean something.
    EXPECT_GT(run, 1000);
    EXPECT_GT(refused, 0);
}

TEST(NameInShellCommandLine, RefusesWhereTheShellsDisagree)
{
    const std::string name = "$(touch PWNED).gra";
    struct Case {
        const char* before;
        bool written;
    } cases[] = {
        {"echo `echo ", false},
        {"echo \"${X:-", false},
        {"echo $((1+", false},
        {"echo $[1+", false},
        {"echo \"$[1+", false},
        {"(( x = ", false},
        {"echo $", false},
        {"echo \"$", false},
        {"cat <<E\n", false},
        {"echo $(case a in a) echo ", false},
        // ソ and 表 end in 0x5C and 0x60: a backslash and a backquote to
        // dash, parts of the characters to a shell that reads Shift-JIS.
        {"echo \"\x83\x5C", false},
        {"echo \x95\x5C", false},
        {"echo \x83\x60 ", false},
        {"echo \"$(echo (a)) ", true},
        {"echo \"$(echo \")\" ", true},
        {"cat <<E ", true},
        {"echo $'it\\'s' ", false},
        {"echo $'it\\'s ", false},
        {"echo $'a ", true},
        {"echo ${X:-'}'} ", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        std::optional<std::string> text =
            platform::name_in_command_line(c.before, name, "", Encoding::shift_jis);
        EXPECT_EQ(text.has_value(), c.written);
        // A plain name stands as it is anywhere.
        EXPECT_EQ(platform::name_in_command_line(c.before, marker, "", Encoding::shift_jis),
                  marker);
    }
}

} // namespace
