#!/usr/bin/env python3
"""Writes cp932_table.cpp: the Unicode character of every double-byte CP932
code, from Python's own cp932 codec. Run it from this directory when the
table is to be made again; the build uses the file it wrote."""

LEADS = list(range(0x81, 0xA0)) + list(range(0xE0, 0xFD))
TRAILS = range(0x40, 0xFD)


def main():
    rows = []
    for lead in LEADS:
        codes = []
        for trail in TRAILS:
            try:
                char = bytes([lead, trail]).decode("cp932")
                codes.append(ord(char))
            except UnicodeDecodeError:
                codes.append(0)
        rows.append((lead, codes))
    with open("cp932_table.cpp", "w", encoding="ascii") as out:
        out.write("// The Unicode character of each double-byte CP932 code, 0 where the\n"
                  "// code has none. Written by make_cp932_table.py; do not edit.\n"
                  "#include \"cp932.h\"\n\n"
                  "namespace gra2svg {\n\n"
                  "const std::uint16_t cp932_double[cp932_leads][cp932_trails] = {\n")
        for lead, codes in rows:
            out.write("    // lead byte 0x%02X\n    {" % lead)
            for i, code in enumerate(codes):
                if i % 12 == 0:
                    out.write("\n        ")
                out.write("0x%04X," % code if i % 12 == 11 or i == len(codes) - 1
                          else "0x%04X, " % code)
            out.write("\n    },\n")
        out.write("};\n\n} // namespace gra2svg\n")


if __name__ == "__main__":
    main()
