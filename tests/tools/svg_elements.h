// Reading a picture of gra2svg's in tests: its elements and their
// attributes, and running gra2svg.
#pragma once

#include <map>
#include <regex>
#include <string>
#include <vector>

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

// Runs gra2svg in dir; standard output and standard error are kept apart.
inline RunResult run_gra2svg_in(const TempDir& dir, const std::vector<std::string>& args)
{
    Launch launch;
    launch.argv = {GRA2SVG_BINARY};
    launch.argv.insert(launch.argv.end(), args.begin(), args.end());
    return run_program(dir, launch);
}
