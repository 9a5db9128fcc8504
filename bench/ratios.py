#!/usr/bin/env python3
"""Reads the benchmark's JSON output and prints the medians and the ratios that are targets.

Usage: ratios.py RESULTS.json [--check]   (--check: exit 1 when a target is missed)
"""
import json
import sys


def medians(path):
    with open(path) as f:
        report = json.load(f)
    times, rates = {}, {}
    for b in report["benchmarks"]:
        if b["run_type"] == "aggregate" and b["aggregate_name"] != "median":
            continue
        # Settings such as iterations:1 are not part of the case's name.
        name = "/".join(p for p in b.get("run_name", b["name"]).split("/") if ":" not in p)
        unit = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}[b["time_unit"]]
        times[name] = b["real_time"] * unit
        if "items_per_second" in b:
            rates[name] = b["items_per_second"]
    return report["context"], times, rates


def main():
    context, t, rates = medians(sys.argv[1])
    check = "--check" in sys.argv
    rows, missed = [], 0

    def target(what, value, limit, at_most=True, unit="×"):
        nonlocal missed
        ok = value <= limit if at_most else value >= limit
        missed += not ok
        bound = ("≤ " if at_most else "≥ ") + f"{limit:g}{unit}"
        rows.append((what, f"{value:.3g}{unit}", bound, "ok" if ok else "MISSED"))

    def report(what, value, unit="×"):
        rows.append((what, f"{value:.3g}{unit}", "", ""))

    peak = rates["peak_multiply_add"]  # multiply-adds per second
    floor34 = t["floor/array/34"]
    limit = 35 * 35 / peak * 1e9 + floor34
    target("array mult 34×34 / Boost", t["mult/array/34"] / t["mult/boost/34"], 0.35)
    target("array mult 34×34 / limit", t["mult/array/34"] / limit, 2.5)
    target("array mult 12×12 / Boost", t["mult/array/12"] / t["mult/boost/12"], 0.8)
    for op in ("add", "soust", "deriv", "multr"):
        for n in (34, 69):
            target(f"array {op} {n} / Boost", t[f"{op}/array/{n}"] / t[f"{op}/boost/{n}"], 1.5)
        report(f"array {op} 12 / Boost (floor {t['floor/array/12']:.3g} ns)",
               t[f"{op}/array/12"] / t[f"{op}/boost/12"])
    for form in ("array", "list"):
        for n in (12, 34, 69):
            target(f"{form} poly latency {n} / Boost",
                   t[f"poly_latency/{form}/{n}"] / t[f"poly_latency/boost/{n}"], 1.1)
    for n in (34, 69):
        target(f"list mult {n}×{n} / Boost", t[f"mult/list/{n}"] / t[f"mult/boost/{n}"], 4)
    target("list mult 69×69 / 34×34", t["mult/list/69"] / t["mult/list/34"], 5)
    cells = {"add": 1, "soust": 1, "deriv": 0, "copie": 1}  # result cells: degree + this
    for op, extra in cells.items():
        for n in (12, 34, 69):
            target(f"list {op} {n}, per result cell", t[f"{op}/list/{n}"] / (n + extra), 5,
                   unit=" ns")
    target("list sparse product, Boost / list", t["sparse_mult/boost"] / t["sparse_mult/list"],
           1000, at_most=False)
    target("list (X^100000 + 1)²", t["huge_square/list"], 1000, unit=" ns")

    print(f"machine: {context.get('num_cpus')} CPUs at {context.get('mhz_per_cpu')} MHz; "
          f"peak {peak / 1e9:.3g} G multiply-adds/s; "
          f"limit of array mult 34×34 {limit:.3g} ns (floor {floor34:.3g} ns)\n")
    # One row per case, one column per implementation.
    cases, columns = {}, ["array", "list", "boost"]
    for name, value in t.items():
        parts = name.split("/")
        if len(parts) == 3:
            cases.setdefault(f"{parts[0]} {parts[2]}", {})[parts[1]] = value
        elif len(parts) == 2:
            cases.setdefault(parts[0], {})[parts[1]] = value
        else:
            cases.setdefault(name, {})["array"] = value
    print("| median (ns) | " + " | ".join(columns) + " |\n| --- |" + " ---: |" * len(columns))
    for case in sorted(cases, key=lambda c: (c.split()[0], int(c.split()[1]) if " " in c else 0)):
        cells = [f"{cases[case][c]:.4g}" if c in cases[case] else "" for c in columns]
        print(f"| {case} | " + " | ".join(cells) + " |")
    print("\n| ratio | value | target | |\n| --- | ---: | --- | --- |")
    for row in rows:
        print("| " + " | ".join(row) + " |")
    print(f"\n{len([r for r in rows if r[3]])} targets, {missed} missed")
    return 1 if check and missed else 0


if __name__ == "__main__":
    sys.exit(main())
