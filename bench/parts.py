#!/usr/bin/env python3
"""Host instructions per frame of each part of the emulation, from callgrind.

Usage: bench/parts.py RUNNER ROM [N] [-- RUNNER ARGUMENTS]

Runs RUNNER (a tinplate-headless built with debug information, so that
inlined code keeps its source lines) on ROM under callgrind for N and 2N
frames (default 200) and prints, per part, the host instructions of frames
N+1 to 2N divided by N, with the figure per emulated instruction or per
pixel where that is the part's unit. Start-up and shut-down cancel out.

Parts, by the source an instruction was compiled from (inlined code counts
where it came from):
  CPU                fetch, decode, addressing, execute (cpu/, but the memory
                     helpers of the core)
  memory dispatch    the core's memory helpers, the bus, the PPU and sound
                     registers, the mapper registers
  background         the renderer but its sprite code
  sprites            the renderer's functions named for sprites
  conversion         the palette lookup of frame presentation
  copy               block copies of frame presentation
  bank copies        bank switching and its block copies
  frame loop, rest   the scanline and frame steps, sound, input, movies
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
from collections import defaultdict

PIXELS = 256 * 240


def parse(path):
    """Self cost per (file, function, line, the function's own file) and
    inclusive cost of calls per (the caller's own file, caller function,
    callee function, the call's file and line)."""
    names = {"fl": {}, "fn": {}}
    self_cost = defaultdict(int)
    call_cost = defaultdict(int)
    file = fn = callee = base_file = None
    line = 0
    in_call = False
    ref = re.compile(r"^\((\d+)\)(?: (.*))?$")

    def resolve(kind, text):
        m = ref.match(text)
        if not m:
            return text
        key, name = m.group(1), m.group(2)
        if name is not None:
            names[kind][key] = name
        return names[kind].get(key, key)

    with open(path) as data:
        for raw in data:
            text = raw.rstrip("\n")
            if not text or text[0] == "#":
                continue
            head, _, rest = text.partition("=")
            if head in ("fl", "fi", "fe"):
                file = resolve("fl", rest)
                if head == "fl":
                    base_file = file
                continue
            if head == "fn":
                fn = resolve("fn", rest)
                file = base_file
                continue
            if head in ("cfi", "cfl"):
                resolve("fl", rest)
                continue
            if head == "cfn":
                callee = resolve("fn", rest)
                continue
            if head == "calls":
                in_call = True
                continue
            if "=" in text and not text[0].isdigit() and text[0] not in "+-*":
                continue
            fields = text.split()
            if len(fields) < 2 or fields[0].endswith(":"):
                continue
            pos = fields[0]
            if pos.startswith(("+", "-")):
                line += int(pos)
            elif pos != "*":
                line = int(pos)
            cost = int(fields[1])
            if in_call:
                # Calls are told apart by the calling function's own file,
                # wherever an inlined helper made the call, and by where.
                call_cost[(base_file, fn, callee, file, line)] += cost
                in_call = False
            else:
                self_cost[(file, fn, line, base_file)] += cost
    return self_cost, call_cost


def section_lines(source_path, marker):
    """The line range from the marker comment to the next section."""
    first = last = None
    with open(source_path) as source:
        for number, text in enumerate(source, 1):
            if marker in text:
                first = number
            elif first and last is None and ("// ---- " in text or text.startswith("}  // namespace")):
                last = number
    return first or 0, last or 0


def memory_lines(core_header):
    """The line range of the core's memory helpers."""
    return section_lines(core_header, "// ---- Memory ----")


SPRITE_LINES = (0, 0)  # the renderer's sprite section, set in main


def part_of(file, fn, line, memory_range):
    f = file or ""
    name = fn or ""
    if "/cpu/Core.h" in f:
        return "memory dispatch" if memory_range[0] <= line < memory_range[1] else "CPU"
    if "/cpu/" in f or f.endswith("/machine/CpuSteps.cpp"):
        return "CPU"
    if f.endswith(("/machine/Bus.h", "/machine/Bus.cpp", "/ppu/Ppu.cpp")):
        return "memory dispatch"
    if f.endswith("/ppu/Renderer.cpp"):
        in_sprites = SPRITE_LINES[0] <= line < SPRITE_LINES[1]
        return "sprites" if "Sprite" in name or in_sprites else "background"
    if f.endswith("/ppu/Kernels.cpp"):
        return "conversion" if any(word in name for word in ("Convert", "NextRun", "BytePlane")) else "background"
    if f.endswith("/ppu/Presentation.cpp"):
        return "conversion"
    if f.endswith("/cartridge/Banks.cpp"):
        return "bank copies"
    if "/cartridge/" in f:
        return "memory dispatch"
    return None  # libraries: counted through their callers, or the rest


def tally(path, memory_range):
    self_cost, call_cost = parse(path)
    parts = defaultdict(int)
    total = 0
    for (file, fn, line, home), cost in self_cost.items():
        total += cost
        part = part_of(file, fn, line, memory_range)
        if part is None and file != home:
            part = part_of(home, fn, 0, (0, 0))  # a library header inlined into our code
        if part is None and (fn or "").startswith(("__mem", "memcpy", "memset", "memmove")):
            continue  # counted at the call
        if part is None and "Platform.cpp" in (file or "") and "CopyBytes" in (fn or ""):
            continue
        parts[part or "frame loop, rest"] += cost
    for (file, fn, callee, site, site_line), cost in call_cost.items():
        c = callee or ""
        if not (c.startswith(("__mem", "memcpy", "memset", "memmove")) or "CopyBytes" in c):
            continue
        f = file or ""
        if f.endswith("/ppu/Presentation.cpp"):
            parts["copy"] += cost
        elif "/cartridge/" in f:
            parts["bank copies"] += cost
        elif f.endswith("/ppu/Renderer.cpp"):
            parts[part_of(site, fn, site_line, (0, 0)) or "background"] += cost
        else:
            part = part_of(file, fn, 0, (0, 0))
            parts[part or "frame loop, rest"] += cost
    return parts, total


def emulated_instructions(runner, rom, frames, extra):
    out = subprocess.run([runner, rom, "--frames", str(frames), "--bench", "--dir", tempfile.gettempdir()] + extra,
                         capture_output=True, text=True).stdout
    m = re.search(r"million instructions/s, (\d+) instructions", out)
    return float(m.group(1)) if m else 0.0


def run(runner, rom, frames, extra, workdir):
    out = os.path.join(workdir, "cg.%d" % frames)
    done = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out, runner, rom, "--frames",
                           str(frames), "--dir", workdir] + extra, stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE, text=True)
    if done.returncode != 0:
        last = done.stderr.strip().splitlines()[-3:]
        sys.exit("parts.py: the run of %s under callgrind failed (exit %d)%s" %
                 (os.path.basename(runner), done.returncode, "".join("\n  " + line for line in last)))
    return out


def main():
    args = sys.argv[1:]
    extra = []
    if "--" in args:
        extra = args[args.index("--") + 1:]
        args = args[:args.index("--")]
    if len(args) < 2:
        sys.exit(__doc__)
    runner, rom = os.path.abspath(args[0]), os.path.abspath(args[1])
    frames = int(args[2]) if len(args) > 2 else 200
    if not shutil.which("valgrind"):
        sys.exit("parts.py: valgrind is not installed; its callgrind tool counts the instructions "
                 "(Debian: apt-get install valgrind)")
    if not os.access(runner, os.X_OK):
        sys.exit("parts.py: %s is not a program that can be run" % runner)
    if not os.path.isfile(rom):
        sys.exit("parts.py: there is no cartridge %s" % rom)
    here = os.path.dirname(os.path.abspath(__file__))
    memory_range = memory_lines(os.path.join(here, "..", "cpu", "Core.h"))
    global SPRITE_LINES
    SPRITE_LINES = section_lines(os.path.join(here, "..", "ppu", "Renderer.cpp"), "// ---- Sprites ----")
    with tempfile.TemporaryDirectory() as workdir:
        once, total_once = tally(run(runner, rom, frames, extra, workdir), memory_range)
        twice, total_twice = tally(run(runner, rom, 2 * frames, extra, workdir), memory_range)
    instructions = (emulated_instructions(runner, rom, 2 * frames, extra) -
                    emulated_instructions(runner, rom, frames, extra)) / frames
    order = ["CPU", "memory dispatch", "background", "sprites", "conversion", "copy", "bank copies",
             "frame loop, rest"]
    print("%s%s: %.0f emulated instructions a frame" % (os.path.basename(rom), " " + " ".join(extra) if extra else "",
                                                      instructions))
    print("| part | host instructions a frame | per unit |")
    print("|---|---|---|")
    for part in order:
        per_frame = (twice.get(part, 0) - once.get(part, 0)) / frames
        unit = ""
        if part in ("CPU", "memory dispatch") and instructions:
            unit = "%.1f per emulated instruction" % (per_frame / instructions)
        elif part in ("background", "sprites", "conversion", "copy"):
            unit = "%.2f per pixel" % (per_frame / PIXELS)
        print("| %s | %.0f | %s |" % (part, per_frame, unit))
    print("| total | %.0f | |" % ((total_twice - total_once) / frames))


if __name__ == "__main__":
    main()
