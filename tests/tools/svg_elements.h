// Reading a picture of gra2svg's in tests: its elements and their
// attributes, and running gra2svg.
#pragma once

#include <map>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/run_tool.h"

using Attributes = std::map<std::string, std::string>;

inline Attributes attributes_of(const std::string& element)
{
    static const std::regex attribute("([A-Za-z0-9:-]+)=\"([^\"]*)\"");
    Attributes result;
    for (std::sregex_iterator i(element.begin(), element.end(), attribute), end; i != end; ++i)
        result[(*i)[1]] = (*i)[2];
    return result;
}

// The attributes of every element of one kind, in document order.
inline std::vector<Attributes> elements_of(const std::string& svg, const std::string& name)
{
    std::regex element("<" + name + "\\s[^>]*>");
    std::vector<Attributes> result;
    for (std::sregex_iterator i(svg.begin(), svg.end(), element), end; i != end; ++i)
        result.push_back(attributes_of(i->str()));
    return result;
}

// The texts of the text elements, in document order.
inline std::vector<std::string> texts_of(const std::string& svg)
{
    static const std::regex text("<text[^>]*>([^<]*)</text>");
    std::vector<std::string> result;
    for (std::sregex_iterator i(svg.begin(), svg.end(), text), end; i != end; ++i)
        result.push_back((*i)[1]);
    return result;
}

// Ngraph's font table as its package ships it, for the tests that name
// faces: a file of it is given to gra2svg (--ngraph-ini), so that the
// user's or the system's Ngraph.ini does not change what they see.
inline const char* const shipped_fonts_ini = "[gra2cairo]\n"
                                             "font=Sans-serif,Liberation Sans\n"
                                             "font=Serif,Liberation Serif\n"
                                             "font=Monospace,Liberation Mono\n";

// A picture less its clip paths, which stand where their viewports begin.
inline std::string without_clip_paths(std::string svg)
{
    static const std::regex clip("<clipPath[^>]*>.*?</clipPath>\n?");
    return std::regex_replace(svg, clip, "");
}

// Runs gra2svg in dir; standard output and standard error are kept apart.
inline RunResult run_gra2svg_in(const TempDir& dir, const std::vector<std::string>& args)
{
    Launch launch;
    launch.argv = {GRA2SVG_BINARY};
    launch.argv.insert(launch.argv.end(), args.begin(), args.end());
    return run_program(dir, launch);
}

// A case of a table of records and what they draw: the first element of a
// kind in the drawing, with attributes it must have ("" for one it must not
// have) and, for a text element, its content.
struct ElementCase {
    std::string name;
    std::string records;
    std::string element;
    Attributes expected;
    std::string text = "";
};

using test_support::PrintTo;

// Checks the drawing part of a picture against the case.
inline void expect_element(const std::string& svg, const ElementCase& c)
{
    std::vector<Attributes> found = elements_of(svg, c.element);
    ASSERT_FALSE(found.empty()) << svg;
    for (const auto& [name, value] : c.expected) {
        if (value.empty())
            EXPECT_EQ(found[0].count(name), 0u) << name << " in " << svg;
        else
            EXPECT_EQ(found[0][name], value) << name << " in " << svg;
    }
    if (c.element == "text") {
        ASSERT_FALSE(texts_of(svg).empty());
        EXPECT_EQ(texts_of(svg)[0], c.text);
    }
}
