// Every form of the block scans, the word form, the SSE2 form and the AVX2
// line scan (where the machine running the tests has AVX2), against the
// bytes told one at a time, through one table. The word form is the scan of
// machines without SSE2, so it is held to the definition here too,
// whichever form this machine's build uses.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/case_names.h"
#include "text/byte_kinds.h"
#include "text/byte_scan.h"

namespace {

using Mask = std::uint32_t (*)(const unsigned char*);
using Fields = byte_scan::FieldBytes (*)(const unsigned char*);
using Lines = byte_scan::LineBytes (*)(const unsigned char*);

// A form and the scans it has; a scan it does not have is null.
struct ScanForm {
    const char* name;
    Mask line_end_bytes;
    Mask control_bytes;
    Fields field_bytes;
    Mask nul_bytes;
    Lines line_bytes;
    // Whether the machine running the tests can run the form.
    bool (*usable)();
};

using test_support::PrintTo;

bool always()
{
    return true;
}

const ScanForm scan_forms[] = {
    {"WordForm", byte_scan::words::line_end_bytes, byte_scan::words::control_bytes,
     byte_scan::words::field_bytes, byte_scan::words::nul_bytes, byte_scan::words::line_bytes,
     always},
#if defined(__SSE2__)
    {"Sse2Form", byte_scan::sse2::line_end_bytes, byte_scan::sse2::control_bytes,
     byte_scan::sse2::field_bytes, byte_scan::sse2::nul_bytes, byte_scan::sse2::line_bytes,
     always},
#endif
#if defined(BYTE_SCAN_AVX2)
    {"Avx2Form", nullptr, nullptr, nullptr, nullptr, byte_scan::avx2::line_bytes,
     byte_scan::avx2::usable},
#endif
};

std::string bits(std::uint32_t mask)
{
    std::string shown;
    for (int k = 0; k < 32; ++k)
        shown += (mask >> k & 1) != 0 ? '1' : '.';
    return shown;
}

// Every mask of one block that the form has, of the form and of the
// definition, masked to the first `length` bytes as a caller masks them.
::testing::AssertionResult scans_agree(const ScanForm& form, const unsigned char* p,
                                       std::size_t length = byte_scan::block_bytes)
{
    namespace by = byte_scan::bytewise;
    const std::uint32_t kept = byte_scan::first_bits(length);
    struct Compared {
        const char* kind;
        std::uint32_t got, want;
    };
    std::vector<Compared> masks;
    if (form.line_end_bytes)
        masks.push_back({"line ends", form.line_end_bytes(p), by::line_end_bytes(p)});
    if (form.control_bytes)
        masks.push_back({"control bytes", form.control_bytes(p), by::control_bytes(p)});
    if (form.field_bytes) {
        const byte_scan::FieldBytes got = form.field_bytes(p);
        const byte_scan::FieldBytes want = by::field_bytes(p);
        masks.push_back({"commas", got.commas, want.commas});
        masks.push_back({"non-ASCII bytes", got.non_ascii, want.non_ascii});
        masks.push_back({"digits", got.digits, want.digits});
    }
    if (form.nul_bytes)
        masks.push_back({"NUL bytes", form.nul_bytes(p), by::nul_bytes(p)});
    if (form.line_bytes) {
        const byte_scan::LineBytes got = form.line_bytes(p);
        const byte_scan::LineBytes want = by::line_bytes(p);
        masks.push_back({"digits and commas", got.fields, want.fields});
        masks.push_back({"commas of lines", got.commas, want.commas});
        masks.push_back({"line feeds", got.line_feeds, want.line_feeds});
        masks.push_back({"digits 3 to 9", got.high_digits, want.high_digits});
    }
    for (const Compared& m : masks) {
        if ((m.got & kept) != (m.want & kept)) {
            std::string bytes;
            for (std::size_t k = 0; k < byte_scan::block_bytes; ++k)
                bytes += " " + std::to_string(p[k]);
            return ::testing::AssertionFailure()
                   << m.kind << " of the first " << length << " bytes:\n  got  "
                   << bits(m.got & kept)
                   << "\n  want " << bits(m.want & kept) << "\n  bytes" << bytes;
        }
    }
    return ::testing::AssertionSuccess();
}

class ScanFormTest : public ::testing::TestWithParam<ScanForm> {
protected:
    void SetUp() override
    {
        if (!GetParam().usable())
            GTEST_SKIP() << "this machine cannot run " << GetParam().name;
    }
};

// Each of the 256 byte values at each of the 32 places of a block, over
// backgrounds that sit on the edges of the kinds (NUL, a comma, the bytes
// below and above the digits, a digit, DEL, 0x80, 0xFF): a carry or borrow
// from one byte of a word into the next shows as a wrong bit beside the
// byte.
TEST_P(ScanFormTest, EveryByteAtEveryPlace)
{
    const ScanForm& form = GetParam();
    for (const unsigned background :
         {0x00u, 0x2Cu, 0x2Fu, 0x35u, 0x3Au, 0x7Fu, 0x80u, 0xFFu}) {
        for (std::size_t place = 0; place < byte_scan::block_bytes; ++place) {
            for (unsigned value = 0; value < 256; ++value) {
                unsigned char block[byte_scan::block_bytes];
                std::memset(block, static_cast<int>(background), sizeof block);
                block[place] = static_cast<unsigned char>(value);
                ASSERT_TRUE(scans_agree(form, block))
                    << "byte " << value << " at " << place << " over " << background;
            }
        }
    }
}

// Every pair of byte values side by side, at a place inside a word and at
// the seam of two words and of two halves of the block.
TEST_P(ScanFormTest, EveryPairOfNeighbours)
{
    const ScanForm& form = GetParam();
    for (const std::size_t place : {3u, 7u, 15u}) {
        for (unsigned first = 0; first < 256; ++first) {
            for (unsigned second = 0; second < 256; ++second) {
                unsigned char block[byte_scan::block_bytes] = {};
                block[place] = static_cast<unsigned char>(first);
                block[place + 1] = static_cast<unsigned char>(second);
                ASSERT_TRUE(scans_agree(form, block))
                    << "bytes " << first << ", " << second << " at " << place;
            }
        }
    }
}

// Texts of every length from 0 to 33 at every offset of a buffer, random
// bytes drawn mostly from the kinds the scans look for, with other bytes
// behind the text; the caller's mask keeps the bits of the text.
TEST_P(ScanFormTest, EveryLengthFromNoneToPastABlock)
{
    const ScanForm& form = GetParam();
    std::mt19937 random(20240521);
    const unsigned char alphabet[] = {0x00, 0x0A, 0x0D, 0x1A, 0x1F, 0x20, ',', '0', '9',
                                      '/',  ':',  'A',  'a',  0x7F, 0x80, 0x81, 0x9F, 0xE0,
                                      0xFC, 0xFF, 0x40, 0x2B, 0x2D, 0xB0, 0x01, 0x09};
    std::uniform_int_distribution<std::size_t> pick(0, sizeof alphabet - 1);
    std::uniform_int_distribution<int> any_byte(0, 255);
    for (int round = 0; round < 200; ++round) {
        for (std::size_t length = 0; length <= byte_scan::block_bytes + 1; ++length) {
            std::vector<unsigned char> buffer(length + 2 * byte_scan::block_bytes);
            for (unsigned char& b : buffer)
                b = static_cast<unsigned char>(any_byte(random));
            for (std::size_t k = 0; k < length; ++k)
                buffer[k] = round % 2 == 0 ? alphabet[pick(random)]
                                           : static_cast<unsigned char>(any_byte(random));
            for (std::size_t at = 0; at <= length; ++at)
                ASSERT_TRUE(scans_agree(form, buffer.data() + at, length - at))
                    << "length " << length << ", from byte " << at << ", round " << round;
        }
    }
}

// Memory that ends where a page the process may not read begins: a scan
// that reads a byte past its 32 stops the test with a fault.
class GuardedBytes {
public:
    explicit GuardedBytes(std::size_t size)
        : m_page(static_cast<std::size_t>(sysconf(_SC_PAGESIZE)))
    {
        const std::size_t pages = (size + m_page - 1) / m_page + 1;
        m_map = mmap(nullptr, pages * m_page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                     -1, 0);
        if (m_map == MAP_FAILED)
            return;
        m_length = pages * m_page;
        mprotect(static_cast<unsigned char*>(m_map) + (pages - 1) * m_page, m_page, PROT_NONE);
        m_end = static_cast<unsigned char*>(m_map) + (pages - 1) * m_page;
    }
    ~GuardedBytes()
    {
        if (m_length != 0)
            munmap(m_map, m_length);
    }
    GuardedBytes(const GuardedBytes&) = delete;
    GuardedBytes& operator=(const GuardedBytes&) = delete;

    bool ok() const { return m_length != 0; }
    unsigned char* end() const { return m_end; }

private:
    std::size_t m_page;
    void* m_map = MAP_FAILED;
    std::size_t m_length = 0;
    unsigned char* m_end = nullptr;
};

// Blocks that end one byte before the end of readable memory, and right at
// it, over random bytes.
TEST_P(ScanFormTest, AtTheEndOfReadableMemory)
{
    const ScanForm& form = GetParam();
    GuardedBytes memory(4 * byte_scan::block_bytes);
    ASSERT_TRUE(memory.ok());
    std::mt19937 random(7);
    std::uniform_int_distribution<int> any_byte(0, 255);
    for (int round = 0; round < 1000; ++round) {
        unsigned char* const first = memory.end() - 4 * byte_scan::block_bytes;
        for (unsigned char* b = first; b != memory.end(); ++b)
            *b = static_cast<unsigned char>(any_byte(random));
        for (const std::size_t short_of_end : {1u, 0u}) {
            const unsigned char* p = memory.end() - short_of_end - byte_scan::block_bytes;
            ASSERT_TRUE(scans_agree(form, p)) << short_of_end << " short of the end";
        }
    }
}

// Seeded random blocks of any bytes.
TEST_P(ScanFormTest, RandomBlocks)
{
    const ScanForm& form = GetParam();
    std::mt19937 random(7);
    unsigned char block[byte_scan::block_bytes];
    for (int k = 0; k < 20000; ++k) {
        for (unsigned char& b : block)
            b = static_cast<unsigned char>(random());
        ASSERT_TRUE(scans_agree(form, block)) << "random block " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(BlockScans, ScanFormTest, ::testing::ValuesIn(scan_forms),
                         case_name<ScanForm>);

TEST(BlockScans, FirstBitsKeepsTheBitsOfTheText)
{
    for (std::size_t n = 0; n <= 40; ++n) {
        std::uint32_t want = 0;
        for (std::size_t k = 0; k < n && k < 32; ++k)
            want |= std::uint32_t{1} << k;
        EXPECT_EQ(byte_scan::first_bits(n), want) << n;
    }
}

} // namespace

