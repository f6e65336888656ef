// The bundled example (examples/demo.gra) is a drawing of the older form
// that the conversion is for, and the conversion has work to do on it.
#include <gtest/gtest.h>

#include <set>

#include "support/run_tool.h"

namespace {

std::vector<std::string> records_of(const std::string& bytes)
{
    std::vector<std::string> records;
    std::size_t at = 0;
    while (at < bytes.size()) {
        std::size_t end = bytes.find("\r\n", at);
        if (end == std::string::npos) {
            records.push_back(bytes.substr(at));
            break;
        }
        records.push_back(bytes.substr(at, end - at));
        at = end + 2;
    }
    return records;
}

TEST(Example, IsADrawingOfTheOlderForm)
{
    std::string bytes = read_file(EXAMPLES_DIR "/demo.gra");
    ASSERT_GT(bytes.size(), 1000u);
    // Every line ends with CR LF; no bare LF or CR.
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
    std::vector<std::string> records = records_of(bytes);
    for (const std::string& record : records) {
        EXPECT_EQ(record.find('\n'), std::string::npos) << record;
        EXPECT_EQ(record.find('\r'), std::string::npos) << record;
    }
    EXPECT_EQ(records[0], " Ngraph GRA file");
    // Every record after the headers has its letter, its count and a
    // trailing comma.
    std::set<std::string> names;
    bool shift_jis = false, dashed_axis = false;
    std::string object;
    for (std::size_t i = 2; i < records.size(); ++i) {
        const std::string& r = records[i];
        ASSERT_GE(r.size(), 4u) << r;
        EXPECT_EQ(r[1], ',') << r;
        EXPECT_EQ(r.back(), ',') << r;
        if (r.rfind("%,-1,", 0) == 0) {
            object = r.substr(5, r.size() - 6);
            names.insert(object);
        }
        if (r.rfind("K,-1,", 0) == 0)
            for (unsigned char c : r)
                shift_jis = shift_jis || (c >= 0x81 && c <= 0x9F);
        if (object.find("Scale") != std::string::npos && r.rfind("A,3,", 0) == 0 && r[4] != '0')
            dashed_axis = true;
    }
    EXPECT_EQ(records.back(), "E,0,");
    EXPECT_TRUE(names.count("Scale(X)") && names.count("Scale(Y)") && names.count("Frame"));
    EXPECT_TRUE(shift_jis) << "no Shift-JIS text";
    EXPECT_TRUE(dashed_axis) << "no dashed line of an axis for the conversion";
}

TEST(Example, TheConversionRewritesItsDashedAxisLines)
{
    TempDir dir;
    std::string example = read_file(EXAMPLES_DIR "/demo.gra");
    dir.write("demo.gra", example);
    RunResult run = run_striper(dir, {"demo.gra"});
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"demo.gra"}) << run.out;
    std::vector<std::string> before = records_of(example), after = records_of(dir.read("demo.gra"));
    EXPECT_GT(after.size(), before.size() + 200);
    // The axes' attributes ask for solid lines now.
    std::string object;
    for (const std::string& r : after) {
        if (r.rfind("%,-1,", 0) == 0)
            object = r;
        if (object.find("Scale") != std::string::npos && r.rfind("A,3,", 0) == 0) {
            EXPECT_EQ(r[4], '0') << object << " " << r;
        }
    }
    // The texts are untouched.
    auto texts = [](const std::vector<std::string>& records) {
        std::vector<std::string> found;
        for (const std::string& r : records)
            if (r.rfind("S,", 0) == 0 || r.rfind("K,", 0) == 0)
                found.push_back(r);
        return found;
    };
    EXPECT_EQ(texts(after), texts(before));
}

} // namespace
