#!/usr/bin/env python3
"""Writes a GRA drawing of about a given size for the benchmark.

Two kinds:
  typical    pages of graphs as a plotting program writes them: a frame, four
             axes with their ticks, labels and a few dashed grid lines (the
             only lines the tool expands), and data curves made of many short
             line records, with attribute, font, move and text records.
  expansion  axis objects only, each with a dashed line type and long lines,
             so that almost every record becomes many dash segments.
  nul        the typical drawing with runs of 512 to 4096 NUL bytes before
             the line end of one record in 64 (some 57 % of the bytes), as a
             file system can leave them after a crash; the tool drops them,
             so the records are those of a typical drawing.
  old        the records of examples/demo.gra (the older form, as the
             plotting program wrote it) repeated, one E record at the end.
  newer      the typical drawing in the form Ngraph 6 writes (LF, no closing
             commas, A records with their dash lengths, G colours, fonts by
             name with H metrics, S text), for the preview against Ngraph.

The same size, kind and seed always give the same bytes.

    bench/make_drawing.py SIZE_BYTES KIND OUT
"""
import os
import random
import sys

KINDS = ("typical", "expansion", "nul", "old", "newer")
HEADER = "%Ngraph GRAF\r\n%Creator: striper benchmark\r\n"
AXES = (("Scale(X)", "x"), ("Scale(Y)", "y"), ("Scale(U)", "x"), ("Scale(R)", "y"))


def line(x1, y1, x2, y2):
    return f"L,4,{x1},{y1},{x2},{y2},\r\n"


def axis(rng, name, along, out):
    """An axis: its line, ticks and labels drawn solid, then dashed grid lines."""
    base = rng.randrange(2000, 4000)
    start, end = base, base + rng.randrange(8000, 16000)
    out.append(f"%,-1,{name},\r\nA,3,0,10,0,\r\n")
    out.append(line(start, base, end, base) if along == "x" else line(base, start, base, end))
    step = (end - start) // 10
    ticks = []
    for k in range(11):
        p = start + k * step
        ticks.append(line(p, base, p, base - 150) if along == "x" else line(base, p, base - 150, p))
    out.append("".join(ticks))
    out.append("F,6,Helvetica,900,0,0,0,0,\r\n")
    labels = []
    for k in range(0, 11, 2):
        p = start + k * step
        labels.append(f"M,2,{p - 40},{base - 400},\r\nS,-1,{k * 10},\r\n")
    out.append("".join(labels))
    # Two grid lines across the graph in one of the three dash patterns.
    out.append(f"A,3,{rng.randrange(1, 4)},5,0,\r\n")
    for k in (3, 7):
        p = start + k * step
        out.append(line(p, base, p, base + 9000) if along == "x" else line(base, p, base + 9000, p))


def curve(rng, index, out):
    """A data curve: many short segments of a random walk."""
    out.append(f"%,-1,Data({index}),\r\nA,3,0,{rng.choice((5, 10, 20))},0,\r\n"
               f"G,3,0,0,{rng.randrange(0, 256)},\r\nO,1,1,\r\n")
    x, y = rng.randrange(2000, 4000), rng.randrange(3000, 12000)
    segments = []
    for _ in range(rng.randrange(300, 1500)):
        nx = x + rng.randrange(5, 40)
        ny = max(0, min(29000, y + rng.randrange(-90, 91)))
        segments.append(f"L,4,{x},{y},{nx},{ny},\r\n")
        x, y = nx, ny
        if x > 19000:
            x = rng.randrange(2000, 4000)
    out.append("".join(segments))
    out.append(f"K,-1,{index},curve {index}: measured values,\r\n")


def graph(rng, index, out):
    out.append("%,-1,Frame,\r\nA,3,0,20,0,\r\nG,3,0,0,0,\r\nO,1,1,\r\n")
    out.append(line(2000, 3000, 19000, 3000) + line(19000, 3000, 19000, 27000)
               + line(19000, 27000, 2000, 27000) + line(2000, 27000, 2000, 3000))
    for name, along in AXES:
        axis(rng, name, along, out)
    for k in range(rng.randrange(2, 6)):
        curve(rng, index * 10 + k, out)
    out.append("%,-1,Text,\r\nF,6,Times,1200,0,0,0,0,\r\n"
               f"M,2,{rng.randrange(2000, 9000)},28000,\r\nS,-1,Graph {index} of the benchmark,\r\n")


def dashed_axes(rng, index, out):
    name, along = AXES[index % 4]
    out.append(f"%,-1,{name},\r\nA,3,{index % 3 + 1},5,0,\r\n")
    lines = []
    # Lines of 500 to 2500 units: about 5 to 25 dashes each.
    for _ in range(100):
        a = rng.randrange(0, 20000)
        b = a + rng.randrange(500, 2500)
        c = rng.randrange(0, 29000)
        lines.append(line(a, c, b, c) if along == "y" else line(c, a, c, b))
    out.append("".join(lines))


def with_nul_runs(rng, chunk):
    """One record in 64 gets a run of NUL bytes before its line end."""
    records = chunk.split("\r\n")
    for k in range(0, len(records) - 1, 64):
        records[k] += "\0" * rng.randrange(512, 4097)
    return "\r\n".join(records)


DEMO = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                    "examples", "demo.gra")


def write_old_drawing(path, size):
    with open(DEMO, "rb") as f:
        records = f.read().split(b"\r\n")
    # Two header records, then the body up to (not with) its E record.
    body = [r for r in records[2:] if r and r != b"E,0,"]
    block = b"".join(r + b"\r\n" for r in body)
    written = 0
    with open(path, "wb") as f:
        f.write(records[0] + b"\r\n" + records[1] + b"\r\n")
        while written < size:
            f.write(block)
            written += len(block)
        f.write(b"E,0,\r\n")
    return written


NEWER_DASHES = {"0": "", "1": "30,70", "2": "100,50", "3": "150,50,50,50"}
NEWER_FONTS = {"Helvetica": "Sans-serif", "Times": "Serif", "Courier": "Monospace"}


def newer_record(record):
    """A record of the typical drawing as Ngraph 6 writes it: nothing for
    one that form lacks (O), two for a font (F and H)."""
    fields = record.rstrip(",").split(",")
    letter = fields[0]
    if letter == "%":
        return ["%" + ",".join(fields[2:])]
    if letter in "SK":
        return ["S" + record.split(",", 2)[2][:-1]]
    if letter == "O":
        return []
    if letter == "A":
        dashes = NEWER_DASHES.get(fields[2], "")
        count = len(dashes.split(",")) if dashes else 0
        return [f"A,{5 + count},{count},{fields[3]},0,0,1000" + ("," + dashes if dashes else "")]
    if letter == "G":
        return ["G,4," + ",".join(fields[2:5]) + ",255"]
    if letter == "F":
        return ["F" + NEWER_FONTS.get(fields[2], "Sans-serif"), f"H,4,{fields[3]},0,0,0"]
    return [",".join(fields)]


def newer_chunk(chunk):
    records = chunk.split("\r\n")[:-1]
    return "".join(line + "\n" for record in records for line in newer_record(record))


def write_drawing(path, size, kind, seed=1):
    if kind == "old":
        return write_old_drawing(path, size)
    rng = random.Random(seed)
    make = dashed_axes if kind == "expansion" else graph
    written = 0
    with open(path, "w", encoding="ascii", newline="") as f:
        start = HEADER + "I,5,0,0,21000,29700,10000,\r\nV,5,0,0,21000,29700,1,\r\n"
        f.write(newer_chunk(start) if kind == "newer" else start)
        index = 0
        while written < size:
            out = []
            make(rng, index, out)
            chunk = "".join(out)
            if kind == "nul":
                chunk = with_nul_runs(rng, chunk)
            elif kind == "newer":
                chunk = newer_chunk(chunk)
            f.write(chunk)
            written += len(chunk)
            index += 1
        if kind == "newer":
            f.write("E,0\n")
    return written


if __name__ == "__main__":
    if len(sys.argv) != 4 or sys.argv[2] not in KINDS:
        sys.exit(__doc__)
    write_drawing(sys.argv[3], int(sys.argv[1]), sys.argv[2])
