// A PNG reader: inflate after RFC 1951, filters after the PNG standard.
#include "tools/png.h"

#include <array>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace {

// Turns the bytes of a PNG into rows of 8-bit samples, and apart from that looks a program up in
// PATH. read_png walks the chunks, joins the compressed pieces, has Inflater expand them and then
// undoes each row's filter. Inflater goes block by block: each kind of block appends to one
// output, which later blocks may copy from, and all draw on one shared position and bit buffer.
// Malformed input that is detected ends in std::runtime_error, not in a partial image.
class Inflater {
public:
    explicit Inflater(const std::vector<std::uint8_t>& in) : in_(in) {}

    // Serves one run per object: only the position is set here, while output and leftover bits
    // carry on. The input is held by reference and must outlive the object.
    std::vector<std::uint8_t> run(std::size_t start)
    {
        position_ = start;
        bool last = false;
        // With 0xB5 as first byte, the low bit 1 marks the last block, the next two bits give 2, a
        // dynamic block, and five bits stay buffered.
        while (!last) {
            last = bits(1) == 1;
            switch (bits(2)) {
            case 0:
                stored();
                break;
            case 1:
                fixed();
                break;
            case 2:
                dynamic();
                break;
            default:
                throw std::runtime_error("deflate: bad block type");
            }
        }
        return out_;
    }

private:
    struct Huffman {
        // count[n] is the number of symbols whose code has n bits; symbol lists them by code
        // length, then by value. Together they define the whole code.
        std::array<int, 16> count{};
        std::vector<int> symbol;
    };

    // Takes bits from the low end of each byte. Bytes are loaded only when needed, so fewer than 8
    // bits are left over after a call; need may be 0, which gives 0.
    int bits(int need)
    {
        std::uint32_t value = bit_buffer_;
        while (bit_count_ < need) {
            if (position_ >= in_.size())
                throw std::runtime_error("deflate: input ends early");
            value |= static_cast<std::uint32_t>(in_[position_++]) << bit_count_;
            bit_count_ += 8;
        }
        bit_buffer_ = value >> need;
        bit_count_ -= need;
        return static_cast<int>(value & ((1u << need) - 1));
    }

    static Huffman build(const std::vector<int>& lengths)
    {
        Huffman h;
        h.symbol.resize(lengths.size());
        for (int length : lengths)
            ++h.count[length];
        std::array<int, 16> offset{};
        // offset[n] is where the symbols of length n start. Lengths {2, 1, 3, 3} give offsets 0, 1
        // and 2 and the symbol order 1, 0, 2, 3.
        for (int length = 1; length < 15; ++length)
            offset[length + 1] = offset[length] + h.count[length];
        for (std::size_t s = 0; s < lengths.size(); ++s)
            if (lengths[s] != 0)
                h.symbol[offset[lengths[s]]++] = static_cast<int>(s);
        return h;
    }

    // Reads bit by bit because a code arrives with its top bit first. At each length, first is the
    // lowest code of that length and index the number of symbols with shorter codes. With the
    // lengths {2, 1, 3, 3}, bits 1, 1, 0 reach length 3 with code 6, first 6 and index 2, so
    // symbol[2], which is 2.
    int decode(const Huffman& h)
    {
        int code = 0, first = 0, index = 0;
        for (int length = 1; length < 16; ++length) {
            code |= bits(1);
            int count = h.count[length];
            if (code - count < first)
                return h.symbol[index + (code - first)];
            index += count;
            first = (first + count) << 1;
            code <<= 1;
        }
        throw std::runtime_error("deflate: bad code");
    }

    void stored()
    {
        // A stored block starts on a byte boundary. The leftover bits belong to a byte already
        // taken, so dropping them leaves position_ at that boundary.
        bit_buffer_ = 0;
        bit_count_ = 0;
        if (position_ + 4 > in_.size())
            throw std::runtime_error("deflate: stored block ends early");
        // The low byte comes first: 0x05 0x01 is 261.
        std::size_t length = in_[position_] | (in_[position_ + 1] << 8);
        position_ += 4;
        if (position_ + length > in_.size())
            throw std::runtime_error("deflate: stored block ends early");
        out_.insert(out_.end(), in_.begin() + static_cast<long>(position_),
                    in_.begin() + static_cast<long>(position_ + length));
        position_ += length;
    }

    // Runs until symbol 256 ends the block. Smaller symbols are literal bytes, larger ones start a
    // copy of earlier output.
    void codes(const Huffman& lengths, const Huffman& distances)
    {
        static const int length_base[] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,
                                          15, 17, 19, 23, 27, 31, 35, 43, 51,  59,
                                          67, 83, 99, 115, 131, 163, 195, 227, 258};
        static const int length_extra[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                           2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
        static const int distance_base[] = {1,    2,    3,    4,    5,    7,     9,     13,
                                            17,   25,   33,   49,   65,   97,    129,   193,
                                            257,  385,  513,  769,  1025, 1537,  2049,  3073,
                                            4097, 6145, 8193, 12289, 16385, 24577};
        static const int distance_extra[] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                             6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
        for (;;) {
            int symbol = decode(lengths);
            if (symbol < 256) {
                out_.push_back(static_cast<std::uint8_t>(symbol));
                continue;
            }
            if (symbol == 256)
                return;
            symbol -= 257;
            if (symbol >= 29)
                throw std::runtime_error("deflate: bad length");
            // Symbol 266 becomes 9: base 13 and one extra bit, so a length of 13 or 14. The extra
            // bits must be read before the distance symbol, as they precede it in the input.
            std::size_t length = length_base[symbol] + bits(length_extra[symbol]);
            symbol = decode(distances);
            if (symbol >= 30)
                throw std::runtime_error("deflate: bad distance");
            std::size_t distance = distance_base[symbol] + bits(distance_extra[symbol]);
            if (distance > out_.size())
                throw std::runtime_error("deflate: distance too far");
            // Copies byte by byte because the source may overlap what is being written: distance 1
            // and length 5 repeat the last byte five times.
            for (std::size_t i = 0; i < length; ++i)
                out_.push_back(out_[out_.size() - distance]);
        }
    }

    void fixed()
    {
        std::vector<int> lengths(288);
        // Symbols 286 and 287 never stand for a length, yet must be counted for the other 8-bit
        // and 9-bit codes to come out right; codes() rejects them.
        for (int s = 0; s < 288; ++s)
            lengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
        codes(build(lengths), build(std::vector<int>(30, 5)));
    }

    void dynamic()
    {
        static const int order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
        // The three counts must be read in this order.
        int literal_count = bits(5) + 257, distance_count = bits(5) + 1, code_count = bits(4) + 4;
        std::vector<int> code_lengths(19);
        // Lengths come in the sequence of order; those not sent stay 0, meaning the symbol is
        // unused.
        for (int i = 0; i < code_count; ++i)
            code_lengths[order[i]] = bits(3);
        Huffman code_code = build(code_lengths);
        // Literal and distance lengths share one list, since a repeat may run across the border
        // between them.
        std::vector<int> lengths;
        while (static_cast<int>(lengths.size()) < literal_count + distance_count) {
            int symbol = decode(code_code);
            if (symbol < 16) {
                lengths.push_back(symbol);
                continue;
            }
            int repeat = 0, length = 0;
            if (symbol == 16) {
                if (lengths.empty())
                    throw std::runtime_error("deflate: repeat of nothing");
                length = lengths.back();
                repeat = 3 + bits(2);
            } else if (symbol == 17) {
                repeat = 3 + bits(3);
            } else {
                repeat = 11 + bits(7);
            }
            lengths.insert(lengths.end(), repeat, length);
        }
        // Cuts what a last repeat adds beyond the total, so the split leaves exactly
        // distance_count lengths.
        lengths.resize(literal_count + distance_count);
        codes(build(std::vector<int>(lengths.begin(), lengths.begin() + literal_count)),
              build(std::vector<int>(lengths.begin() + literal_count, lengths.end())));
    }

    const std::vector<std::uint8_t>& in_;
    std::size_t position_ = 0;
    std::uint32_t bit_buffer_ = 0;
    int bit_count_ = 0;
    std::vector<std::uint8_t> out_;
};

std::uint32_t big_endian(const std::string& data, std::size_t at)
{
    // Going through unsigned char keeps a byte such as 0x89 from being sign-extended where char is
    // signed.
    auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(data[at + i])); };
    return byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
}

// Picks whichever of left, above and upper left is nearest to a + b - c, ties going to a, then b.
// For 10, 20 and 12 the estimate is 18, so 20 is chosen.
int paeth(int a, int b, int c)
{
    int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

} // namespace

Image read_png(const std::string& data)
{
    if (data.size() < 8 || data.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0)
        throw std::runtime_error("not a PNG file");
    Image image;
    std::vector<std::uint8_t> compressed;
    for (std::size_t at = 8; at + 8 <= data.size();) {
        std::uint32_t length = big_endian(data, at);
        std::string type = data.substr(at + 4, 4);
        // A chunk has 12 bytes besides its body: length, type and a trailing checksum. Chunks of
        // other types are stepped over.
        if (at + 12 + length > data.size())
            throw std::runtime_error("PNG chunk ends early");
        std::string body = data.substr(at + 8, length);
        if (type == "IHDR") {
            image.width = static_cast<int>(big_endian(body, 0));
            image.height = static_cast<int>(big_endian(body, 4));
            int depth = body[8], colour = body[9], interlace = body[12];
            if (depth != 8 || (colour != 2 && colour != 6) || interlace != 0)
                throw std::runtime_error("PNG of a form this reader does not know");
            image.channels = colour == 6 ? 4 : 3;
        } else if (type == "IDAT") {
            // One zlib stream may be split between chunks at any byte, so the pieces are joined
            // before inflating.
            compressed.insert(compressed.end(), body.begin(), body.end());
        } else if (type == "IEND") {
            break;
        }
        at += 12 + length;
    }
    // The low four bits must name deflate. Bit 0x20 announces a preset dictionary, whose
    // identifier would come before the deflate data and make the start at 2 wrong.
    if (compressed.size() < 2 || (compressed[0] & 0x0F) != 8 || (compressed[1] & 0x20))
        throw std::runtime_error("PNG data is not plain zlib");
    std::vector<std::uint8_t> raw = Inflater(compressed).run(2);
    std::size_t stride = static_cast<std::size_t>(image.width) * image.channels;
    // Each row has a filter byte in front. Three RGB pixels make a stride of 9, so row 2 starts at
    // 20 in raw and at 18 in image.bytes.
    if (raw.size() < (stride + 1) * image.height)
        throw std::runtime_error("PNG data too short");
    image.bytes.assign(stride * image.height, 0);
    for (int y = 0; y < image.height; ++y) {
        int filter = raw[y * (stride + 1)];
        const std::uint8_t* in = &raw[y * (stride + 1) + 1];
        std::uint8_t* row = &image.bytes[y * stride];
        const std::uint8_t* above = y > 0 ? row - stride : nullptr;
        for (std::size_t i = 0; i < stride; ++i) {
            // Neighbours are taken from rows already rebuilt, one whole pixel back for the same
            // channel, hence the order from top left. Outside the image they count as 0.
            int a = i >= static_cast<std::size_t>(image.channels) ? row[i - image.channels] : 0;
            int b = above ? above[i] : 0;
            int c = above && i >= static_cast<std::size_t>(image.channels) ? above[i - image.channels] : 0;
            // The average is formed in int, so 200 and 100 give 150 without wrapping; -1 marks an
            // unknown filter.
            int predicted = filter == 0 ? 0 : filter == 1 ? a : filter == 2 ? b
                          : filter == 3 ? (a + b) / 2 : filter == 4 ? paeth(a, b, c) : -1;
            if (predicted < 0)
                throw std::runtime_error("PNG row filter unknown");
            // The sum wraps modulo 256 as the filters require: 250 + 10 is stored as 4.
            row[i] = static_cast<std::uint8_t>(in[i] + predicted);
        }
    }
    return image;
}

// Gives the first match in PATH order, or nullopt.
std::optional<std::string> on_path(const std::string& program)
{
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        // An empty entry in PATH means the current directory.
        std::string candidate = (dir.empty() ? "." : dir) + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return std::nullopt;
}

