// A PNG reader for what rsvg-convert and Ngraph write (8-bit RGB or RGBA,
// not interlaced), and the finding of programs on the PATH, for the tests
// that look at rendered pictures.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct Pixel {
    int red, green, blue;
    int lightness() const { return (red + green + blue) / 3; }
    bool dark() const { return lightness() < 100; }
    bool light() const { return lightness() > 225; }
    bool red_ink() const { return red > 190 && green < 100 && blue < 100; }
};

struct Image {
    int width = 0, height = 0, channels = 0;
    std::vector<std::uint8_t> bytes; // rows of pixels, filters undone

    Pixel at(int x, int y) const
    {
        const std::uint8_t* p = &bytes[(static_cast<std::size_t>(y) * width + x) * channels];
        return {p[0], p[1], p[2]};
    }
};

// The image of the bytes of a PNG file; throws std::runtime_error for a
// file it cannot read.
Image read_png(const std::string& data);

// The path of a program found on PATH, if there is one.
std::optional<std::string> on_path(const std::string& program);
