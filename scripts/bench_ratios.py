#!/usr/bin/env python3
"""Prints Google Benchmark JSON results with each of our figures beside its reference.

Benchmarks come in pairs whose names differ in one path segment: "ky" for ours and
"ref" for the reference measured in the same run ("StrAppend/ky/64" and
"StrAppend/ref/64"). The ratio is reference time / our time: above 1 we are faster.
A figure measured against several references names each "ref_<library>"; each gets its
own line.
A "coded%" counter (coded size as a share of the plain size) is shown beside the time,
and the size ratio (our coded size / the reference's) after the time ratio; an "order0%"
counter (the data's byte entropy, what no byte-at-a-time code goes below) follows it.
A figure whose reference is timed in the same iterations as ours carries it as the counter
"paired_ref_seconds" (its mean per iteration) in place of a "ref" benchmark of its own; the
"manual_time" that Google Benchmark adds to such a figure's name is not part of its key.
A benchmark that reports an error is listed at the end, and the exit status is then 1.
"""
import json
import sys


def key_of(name):
    parts = name.split("/")
    # Google Benchmark names a figure timed by the benchmark itself ".../manual_time".
    if parts[-1] == "manual_time":
        parts = parts[:-1]
    for i, part in enumerate(parts):
        if part in ("ky", "ref") or part.startswith("ref_"):
            return "/".join(parts[:i] + parts[i + 1:]), part
    return name, None


def coded(b):
    if b and "coded%" in b:
        return b["coded%"]
    return None


def rate(b):
    if "bytes_per_second" in b:
        return "%10.1f MB/s" % (b["bytes_per_second"] / 1e6)
    if "items_per_second" in b:
        return "%10.3f M/s " % (b["items_per_second"] / 1e6)
    return " " * 15


PAIRED = "paired_ref_seconds"
UNIT_SECONDS = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}


def paired_reference(ours):
    """The reference timed beside ours, as a figure of its own in our time unit."""
    ref = {"time_unit": ours["time_unit"],
           "real_time": ours[PAIRED] / UNIT_SECONDS[ours["time_unit"]]}
    if "items_per_second" in ours and ref["real_time"] > 0:
        ref["items_per_second"] = ours["items_per_second"] * ours["real_time"] / ref["real_time"]
    return ref


def main():
    try:
        data = json.load(sys.stdin)
    except ValueError as e:
        print("no benchmark results could be read (%s)" % e)
        return 1
    rows = {}
    order = []
    errors = []
    for b in data.get("benchmarks", []):
        name = b["name"]
        if b.get("run_type") == "aggregate":
            continue
        if b.get("error_occurred"):
            errors.append("%s: %s" % (name, b.get("error_message", "error")))
            continue
        key, tag = key_of(name)
        if key not in rows:
            rows[key] = {}
            order.append(key)
        rows[key][tag] = b
    print("%-52s %14s %15s %14s %15s %8s" % ("benchmark", "ours", "", "reference", "", "ratio"))
    for key in order:
        r = rows[key]
        ours = r.get("ky") or r.get(None)
        if ours and PAIRED in ours and "ref" not in r:
            r["ref"] = paired_reference(ours)
        refs = sorted(t for t in r if t and t.startswith("ref")) or [None]
        for tag in refs:
            ref = r.get(tag) if tag else None
            label = key if tag in (None, "ref") else "%s (%s)" % (key, tag[4:])
            line = "%-52s" % label
            if ours:
                line += " %11.1f %s %s" % (ours["real_time"], ours["time_unit"], rate(ours))
            else:
                line += " " * 31
            if ref:
                line += " %11.1f %s %s" % (ref["real_time"], ref["time_unit"], rate(ref))
                if ours and ours["real_time"] > 0 and ours["time_unit"] == ref["time_unit"]:
                    line += " %8.2f" % (ref["real_time"] / ours["real_time"])
                if coded(ours) is not None and coded(ref):
                    line += "  coded %5.1f%% vs %5.1f%% (size ratio %.2f)" % (
                        coded(ours), coded(ref), coded(ours) / coded(ref))
                    if "order0%" in ours:
                        line += " byte entropy %.1f%%" % ours["order0%"]
            print(line)
    for e in errors:
        print("ERROR " + e)
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
