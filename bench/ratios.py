#!/usr/bin/env python3
"""Reads the benchmark's JSON output and prints the medians and the ratios that are targets.

Usage: ratios.py RESULTS.json [MORE.json ...] [--native NATIVE.json] [--check]
       ratios.py --cases NAMES.txt
  RESULTS.json  poly_bench's (Google Benchmark) or poly_timing's report; several are read as
                one run (the threaded cases' run beside the others'); a target whose cases
                the run has not (FLINT's, in poly_timing) is listed as not measured
  --native      a 64-bit run of the same cases to compare this one with (the i686 build's)
  --check       exit 1 when a target is missed
  --cases       from the case names a program lists (poly_timing --list, poly_bench
                --benchmark_list_tests), print two filters, one a line: the cases the targets
                read but the threaded ones, then the threaded ones (bench/run.sh --targets)

Each ratio is printed on the repetitions' medians and on their fastest, and checked on one of
them: the fastest where a case does the same work on every call, so that noise only adds to
it; the median where the spread is what a program meets (threads, fresh memory, pauses).
"""
import json
import math
import re
import sys


def name_of(full):
    # Settings such as iterations:1 and manual_time are not part of the case's name.
    return "/".join(p for p in full.split("/")
                    if ":" not in p and p not in ("manual_time", "real_time"))


def load(paths):
    """Medians and fastest repetitions by case name, rates and counters, from reports."""
    context = None
    times = {"median": {}, "min": {}}
    rates, counters, repetitions = {}, {}, {}
    for path in paths:
        with open(path) as f:
            report = json.load(f)
        context = context or report["context"]
        for b in report["benchmarks"]:
            name = name_of(b.get("run_name", b["name"]))
            unit = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}[b["time_unit"]]
            time = b["real_time"] * unit
            if b["run_type"] == "aggregate":
                if b["aggregate_name"] not in times:
                    continue
                times[b["aggregate_name"]][name] = time
                if b["aggregate_name"] != "median":
                    continue  # a minimum of rates is the slowest repetition's
            else:
                # A repetition of its own: a case run once, or a report with every repetition.
                repetitions.setdefault(name, []).append(time)
            if "items_per_second" in b:
                rates[name] = b["items_per_second"]
            for key in ("ns_per_product", "peak_MB", "result_cells", "path", "peak_per_live",
                        "products"):
                if key in b:
                    # An inverted rate comes in seconds a product.
                    scale = 1e9 if key == "ns_per_product" else 1
                    counters.setdefault(name, {})[key] = b[key] * scale
    for name, values in repetitions.items():
        values = sorted(values)
        n = len(values)
        times["median"].setdefault(
            name, values[n // 2] if n % 2 else (values[n // 2 - 1] + values[n // 2]) / 2)
        times["min"].setdefault(name, values[0])
    for name in times["median"]:
        times["min"].setdefault(name, times["median"][name])
    # A rate at the fastest repetition: the same items in its time.
    fastest_rates = {name: rate * times["median"][name] / times["min"][name]
                     for name, rate in rates.items() if name in times["median"]}
    return context, times, {"median": rates, "min": fastest_rates}, counters


class Statistic:
    """Which of the repetitions' statistics the targets read now, and what they have read."""

    def __init__(self):
        self.which = "median"
        self.read = set()          # by the value being computed
        self.targets_read = set()  # by every target


class Times(dict):
    """A case's time (or rate) by name, as the median or the fastest repetition by the
    statistic in use; reading a case the run has not raises Absent. Listing and testing what
    the run has, and get(), are on the medians."""

    def __init__(self, by_statistic, statistic):
        super().__init__(by_statistic["median"])
        self.by_statistic, self.statistic = by_statistic, statistic

    def __getitem__(self, name):
        self.statistic.read.add(name)
        values = self.by_statistic[self.statistic.which]
        if name not in values:
            raise Absent(name)
        return values[name]


class Absent(KeyError):
    pass


def placeholder(names):
    """A run in which every case listed took the same time: what the targets read of it."""
    times = {name: 1.0 for name in names}
    # Every neighbouring pair of a dispatch family on different paths, so that every one the
    # no-cliff targets may read is listed.
    counters = {name: {"ns_per_product": 1.0, "path": float(k), "products": 1.0,
                       "peak_per_live": 1.0} for k, name in enumerate(names)}
    return ({"target": "x86_64"}, {"median": times, "min": dict(times)},
            {"median": dict(times), "min": dict(times)}, counters)


def filter_of(names):
    """A regular expression both programs' filters take, matching these cases and no other."""
    if not names:
        return ""
    escaped = (re.sub(r"([.^$*+?()\[\]{}|\\])", r"\\\1", n) for n in sorted(names))
    return "^(" + "|".join(escaped) + ")(/iterations:1)?(/repeats:[0-9]+)?(/manual_time)?$"


def main():
    args = sys.argv[1:]
    if "--cases" in args:
        def names_in(path):
            with open(path) as f:
                return {name_of(line.strip()) for line in f if line.strip()}
        names = names_in(args[args.index("--cases") + 1])
        statistic = Statistic()
        targets(placeholder(sorted(names)), statistic, None)
        read = statistic.targets_read & names
        print(filter_of({n for n in read if not n.startswith("threads/")}))
        print(filter_of({n for n in read if n.startswith("threads/")}))
        return 0
    check = "--check" in args
    native = args[args.index("--native") + 1] if "--native" in args else None
    results = [a for k, a in enumerate(args)
               if not a.startswith("--") and (k == 0 or args[k - 1] != "--native")]
    statistic = Statistic()
    run = load(results)
    rows, missed = targets(run, statistic, load([native]) if native else None, tables=True)
    print("\n| ratio | median | fastest | target | checked on | |\n"
          "| --- | ---: | ---: | --- | --- | --- |")
    for row in rows:
        print("| " + " | ".join(row) + " |")
    absent = len([r for r in rows if r[5].startswith("not measured")])
    print(f"\n{len([r for r in rows if r[5]]) - absent} targets, {missed} missed"
          + (f", {absent} not measured in this run" if absent else ""))
    return 1 if check and missed else 0


def targets(run, statistic, native_run, tables=False):
    """Every target and reported ratio, each on both statistics: the rows and the count
    missed; with `tables`, the machine's line and the medians' tables printed first."""
    context, times, rates_, counters = run
    t, rates = Times(times, statistic), Times(rates_, statistic)
    rows, missed = [], 0
    # What the threads, fresh programs and pauses give varies from call to call as a program
    # meets it: those targets are checked on the median.
    varying = re.compile(r"^threads/|_fresh/|after_pause")

    def both(value):
        """The value on the medians and on the fastest repetitions, and the cases it read."""
        got = {}
        statistic.read = set()
        try:
            for which in ("median", "min"):
                statistic.which = which
                got[which] = value() if callable(value) else value
        finally:
            statistic.which = "median"
        return got, statistic.read

    def target(what, value, limit, at_most=True, unit="×", on=None):
        nonlocal missed
        try:
            got, read = both(value)
        except Absent as absent:
            rows.append((what, "", "", "", "", f"not measured ({absent.args[0]})"))
            return
        statistic.targets_read |= read
        on = on or ("median" if any(varying.search(n) for n in read) else "min")
        ok = got[on] <= limit if at_most else got[on] >= limit
        missed += not ok
        bound = ("≤ " if at_most else "≥ ") + f"{limit:g}{unit}"
        rows.append((what, f"{got['median']:.3g}{unit}", f"{got['min']:.3g}{unit}", bound,
                     "fastest" if on == "min" else "median", "ok" if ok else "MISSED"))

    def report(what, value, unit="×", with_targets=False):
        # with_targets: its cases run in the targets' run too (bench/run.sh --targets).
        try:
            got, read = both(value)
        except Absent:
            return
        if with_targets:
            statistic.targets_read |= read
        rows.append((what, f"{got['median']:.3g}{unit}", f"{got['min']:.3g}{unit}", "", "", ""))

    # The array product's limit: the longest chain of dependent additions (35 for 34 x 34), or
    # 35 x 35 multiply-adds at the widest rate present, whichever is longer. Passing the records
    # (the floor, from callers built with default flags) is printed beside it, not added in.
    def machine():
        """The widest peak rate, one addition's ns, and 34 x 34's limit with its two parts, on
        the statistic in use (a rate at the fastest repetition is the highest)."""
        peak = max(rates[name] for name in ("peak_multiply_add_avx512", "peak_multiply_add_avx2",
                                            "peak_multiply_add") if name in rates)
        add_ns = 1e9 / rates["add_latency"]
        throughput_ns, chain_ns = 35 * 35 / peak * 1e9, 35 * add_ns
        return peak, add_ns, throughput_ns, chain_ns, max(throughput_ns, chain_ns)

    try:
        peak, add_ns, throughput_ns, chain_ns, limit = machine()
    except (Absent, ValueError):
        peak = add_ns = throughput_ns = chain_ns = limit = math.nan
    floor34 = t.get("floor/array/34", math.nan)
    floor34_strategy = t.get("floor/array_copy_strategy/34", math.nan)
    target("array mult 34×34 / Boost", lambda: t["mult/array/34"] / t["mult/boost/34"], 0.35)
    target("array mult 34×34 / limit (the addition chain)", lambda: t["mult/array/34"] / machine()[4], 2)
    report("array mult 34×34, callers with the memcpy strategy / default flags",
           lambda: t["mult/array_copy_strategy/34"] / t["mult/array/34"])
    report("array record floor 34, callers with the memcpy strategy / default flags",
           lambda: t["floor/array_copy_strategy/34"] / t["floor/array/34"])
    target("array mult 12×12 / Boost", lambda: t["mult/array/12"] / t["mult/boost/12"], 0.8)
    for op in ("add", "soust", "deriv", "multr", "multm"):
        for n in (34, 69):
            target(f"array {op} {n} / Boost",
                   lambda op=op, n=n: t[f"{op}/array/{n}"] / t[f"{op}/boost/{n}"], 1.5)
        report(f"array {op} 12 / Boost (floor {t.get('floor/array/12', math.nan):.3g} ns)",
               lambda op=op: t[f"{op}/array/12"] / t[f"{op}/boost/12"])
    for form in ("array", "list"):
        for n in (12, 34, 69):
            target(f"{form} poly latency {n} / Boost",
                   lambda form=form, n=n: t[f"poly_latency/{form}/{n}"] /
                   t[f"poly_latency/boost/{n}"], 1.1)
    for n in (12, 34, 69):
        report(f"poly latency {n}, Boost inlined / called",
               lambda n=n: t[f"poly_latency/boost_inline/{n}"] / t[f"poly_latency/boost/{n}"])
    for n in (34, 69):
        target(f"list mult {n}×{n} / Boost",
               lambda n=n: t[f"mult/list/{n}"] / t[f"mult/boost/{n}"], 4)
    target("list mult 69×69 / 34×34", lambda: t["mult/list/69"] / t["mult/list/34"], 5)
    cells = {"add": 1, "soust": 1, "deriv": 0, "copie": 1}  # result cells: degree + this
    for op, extra in cells.items():
        for n in (12, 34, 69):
            target(f"list {op} {n}, per result cell",
                   lambda op=op, n=n, extra=extra: t[f"{op}/list/{n}"] / (n + extra), 5,
                   unit=" ns")
    target("list (X^100000 + 1)²", lambda: t["huge_square/list"], 1000, unit=" ns")

    # The list product at scale.
    sizes = (100, 1000, 3000, 10000)
    for span in ("1e6", "1e8"):
        for n in sizes:
            family = f"scaling/sparse_{span}"
            if f"{family}/list/{n}" not in t:
                continue
            target(f"list sparse {n}×{n} over [0, {span}) / FLINT",
                   lambda family=family, n=n: t[f"{family}/list/{n}"] / min(
                       t[f"{family}/flint_johnson/{n}"], t[f"{family}/flint_mul/{n}"]), 0.5)
    if "scaling/sparse_1e8/list/10000" in t:
        predicted = (10000 / 1000) ** 2 * math.log2(10000) / math.log2(1000)
        target("list sparse over [0, 1e8): time(10000) / time(1000)",
               lambda: t["scaling/sparse_1e8/list/10000"] / t["scaling/sparse_1e8/list/1000"],
               1.3 * predicted)
    for n in (1000, 3000):
        if f"scaling/dense/list/{n}" in t:
            target(f"list dense {n}×{n} / Boost",
                   lambda n=n: t[f"scaling/dense/list/{n}"] / t[f"scaling/dense/boost/{n}"], 0.5)
    # The dense path at the machine's peak: n² multiply-adds at the widest rate measured.
    for n in (3000, 10000):
        target(f"list dense {n}×{n} / the machine's peak",
               lambda n=n: t[f"scaling/dense/list/{n}"] / (n * n / machine()[0] * 1e9), 2)
    # A dense block with a far sparse tail, squared: summed range by range.
    target("list block and tail squared / FLINT",
           lambda: t["scaling/block_tail/list/10000"] / t["scaling/block_tail/flint_mul/10000"],
           0.5)
    per_product = {name: c["ns_per_product"] for name, c in counters.items()
                   if "ns_per_product" in c}
    # Where the dispatch changes paths between two neighbouring cases of one family (the same
    # name but for its last number), its cost a product must not jump.
    families = {}
    for name, c in counters.items():
        parts = name.split("/")
        if parts[0] == "paths" and parts[-1] == "dispatch" and "path" in c \
                and parts[-2].isdigit():
            families.setdefault("/".join(parts[1:-2]), []).append((int(parts[-2]), name, c))
    for family, cases in sorted(families.items()):
        cases.sort()
        for (x, a_name, a), (y, b_name, b) in zip(cases, cases[1:]):
            if a["path"] != b["path"]:
                def ratio(a_name=a_name, a=a, b_name=b_name, b=b):
                    # ns a product, from the case's time, on either statistic.
                    per_a, per_b = t[a_name] / a["products"], t[b_name] / b["products"]
                    return max(per_a, per_b) / min(per_a, per_b)
                target(f"no cliff: ns per product, {family} {x} → {y}", ratio, 2)

    # Fresh memory (a program's first product, in a program of its own) against warm (the
    # cells the product before gave back).
    for name in sorted(n for n in t if "/list_fresh/" in n):
        what = name.split("/")
        report(f"list {what[1]} {what[3]}×{what[3]}, fresh / warm memory",
               lambda name=name: t[name] / t[name.replace("/list_fresh/", "/list/")])
    for name in sorted(n for n in counters if n.startswith("churn_fresh/")):
        report(f"{name}: peak memory / live cells' bytes",
               lambda name=name: counters[name]["peak_per_live"])

    # The list product shared among threads, against FLINT's on as many: on 8 threads, or on
    # the most measured where the machine has fewer cores (the speed-up target then 0.6x that).
    counts = sorted({int(n.split("/")[-1]) for n in t.keys() if n.startswith("threads/list/")})
    if counts:
        most = max(c for c in counts if c <= max(8, min(counts)))
        want = 5 if most >= 8 else 0.6 * most
        # 10000 x 10000 sparse terms over [0, 1e8) do not fit in a 32-bit process: 3000 there.
        big = 10000 if "threads/list/sparse_1e8/10000/1" in t else 3000
        target(f"list sparse {big}×{big} over [0, 1e8), {most} threads: speed-up",
               lambda: t[f"threads/list/sparse_1e8/{big}/1"] /
               t[f"threads/list/sparse_1e8/{big}/{most}"], want, at_most=False)
        # After an idle pause before each product, the speed-up at least the one back to back.
        for family in ("dense", "sparse_1e6"):
            def kept_gain(family=family):
                paused, back = (f"threads/list_after_pause/{family}/3000",
                                f"threads/list/{family}/3000")
                return (t[f"{paused}/1"] / t[f"{paused}/{most}"]) / \
                    (t[f"{back}/1"] / t[f"{back}/{most}"])
            target(f"list {family} 3000×3000, {most} threads: speed-up after a 100 ms pause / "
                   "back to back", kept_gain, 1, at_most=False)
        for family in ("sparse_1e8", "sparse_1e6", "dense"):
            target(f"list {family} 10000×10000, {most} threads / FLINT fmpz_mpoly_mul on {most}",
                   lambda family=family: t[f"threads/list/{family}/10000/{most}"] /
                   t[f"threads/flint_mul/{family}/10000/{most}"], 0.5)

    # The same shape both ways round: one way may cost at most 1.5 times the other.
    for name in sorted(t):
        swapped = None
        if "/list_swapped/" in name:
            swapped, what = name.replace("/list_swapped/", "/list/"), name.split("/")
            what = f"{what[1]} {what[3]}×{what[3]}"
        else:
            m = re.fullmatch(r"paths/(.+)/(\d+)x(\d+)/dispatch", name)
            if m and int(m.group(2)) < int(m.group(3)):
                swapped = f"paths/{m.group(1)}/{m.group(3)}x{m.group(2)}/dispatch"
                what = f"{m.group(1)} {m.group(2)}×{m.group(3)}"
        if swapped:
            target(f"no cliff: operands swapped, {what}",
                   lambda name=name, swapped=swapped: max(t[name], t[swapped]) /
                   min(t[name], t[swapped]), 1.5)

    # Evaluation: polys against a loop of poly at 10^6 points (6x on 64-bit, 3x on i686, with
    # 4 lanes), polyprecis against poly, polytermes on X^INT_MAX + 1.
    polys_want = 6 if context.get("target", "x86_64") == "x86_64" else 3
    for form, size in (("array", "34"), ("list", "35")):
        target(f"{form} polys {size} at 10^6 points, loop of poly / polys",
               lambda form=form, size=size: t[f"poly_loop/{form}/{size}/1000000"] /
               t[f"polys/{form}/{size}/1000000"], polys_want, at_most=False)
    for form in ("array", "list"):
        for n in (12, 34, 69):
            target(f"{form} polyprecis {n} / poly",
                   lambda form=form, n=n: t[f"polyprecis/{form}/{n}"] / t[f"poly/{form}/{n}"], 3)
    target("list polytermes X^INT_MAX + 1", lambda: t["terms/polytermes/x_int_max_plus_1"], 1000,
           unit=" ns")
    # poly of X^INT_MAX + 1 next to +-1: 10 ms at each point, the slowest of them just inside
    # and just outside 2^-14 of 1 (bench/evaluation.cpp).
    for point in ("1-2^-24", "1+2^-23", "-1+2^-24", "-1-2^-23", "1-2^-14", "1+2^-14",
                  "1-2^-14-2^-24", "1+2^-14+2^-23", "0.9999"):
        target(f"list poly X^INT_MAX + 1 at {point}",
               lambda point=point: t[f"terms/poly/x_int_max_plus_1_at_{point}"] / 1e6, 10,
               unit=" ms")
    # Division, low product, power and composition (bench/more_arithmetic.cpp). A dividend is
    # A·B, divided by B: the division against the product it undoes.
    for family, shapes in (("dense", ("100/100", "1000/1000", "10000/10000")),
                           ("sparse_1e8", ("1000/100", "10000/100"))):
        for shape in shapes:
            base, what = f"more/divide/{family}", f"{family} {shape.replace('/', ' by ')}"
            if f"{base}/list/{shape}" not in t:
                continue
            target(f"list division {what} / the product it undoes",
                   lambda base=base, shape=shape: t[f"{base}/list/{shape}"] /
                   t[f"{base}/list_mult/{shape}"], 2)
            if family == "dense":
                target(f"list division {what} / Boost / and %",
                       lambda base=base, shape=shape: t[f"{base}/list/{shape}"] /
                       t[f"{base}/boost/{shape}"], 0.5)
                report(f"list division {what} / FLINT fmpz_poly_divrem",
                       lambda base=base, shape=shape: t[f"{base}/list/{shape}"] /
                       t[f"{base}/flint_poly/{shape}"])
            else:
                target(f"list division {what} / FLINT fmpz_mpoly_divrem",
                       lambda base=base, shape=shape: t[f"{base}/list/{shape}"] /
                       t[f"{base}/flint_mpoly/{shape}"], 0.5)
    for family, sizes_ in (("dense", (100, 1000, 10000)), ("sparse_1e8", (1000, 10000))):
        for n in sizes_:
            base = f"more/multbas/{family}"
            if f"{base}/list/{n}" not in t:
                continue
            target(f"list multbas {family} {n}×{n} to half its degree / mult",
                   lambda base=base, n=n: t[f"{base}/list/{n}"] / t[f"{base}/list_mult/{n}"], 0.6)
            if family == "dense":
                report(f"list multbas dense {n}×{n} / FLINT fmpz_poly_mullow",
                       lambda base=base, n=n: t[f"{base}/list/{n}"] /
                       t[f"{base}/flint_mullow/{n}"])
    for shape in ("10/8", "30/4"):
        report(f"list puissance dense {shape.replace('/', ' terms ^ ')} / FLINT fmpz_poly_pow",
               lambda shape=shape: t[f"more/puissance/dense/list/{shape}"] /
               t[f"more/puissance/dense/flint_pow/{shape}"])
    for n in (10, 30):
        report(f"list compose dense {n} of {n} terms / FLINT fmpz_poly_compose",
               lambda n=n: t[f"more/compose/dense/list/{n}"] /
               t[f"more/compose/dense/flint_compose/{n}"])

    # The array form's new operations against Boost (division, integrate, pow) and its product,
    # the list's primitive against Boost's integrate, and the low product on threads against
    # the whole product on as many (bench/more_arithmetic.cpp). The targets on the
    # array's rows are the list's: division <= 0.5x Boost, multbas <= 0.6x mult.
    target("array division dense 35 by 35 / Boost / and %",
           lambda: t["more/divide/dense/array/35/35"] / t["more/divide/dense/boost/35/35"], 0.5)
    report("array division dense 35 by 35 / the product it undoes",
           lambda: t["more/divide/dense/array/35/35"] / t["more/divide/dense/array_mult/35/35"])
    target("array multbas 35×35 to half its degree / mult",
           lambda: t["more/multbas/dense/array/35"] / t["more/multbas/dense/array_mult/35"], 0.6)
    report("array primitive 69 / Boost integrate",
           lambda: t["more/primitive/dense/array/69"] / t["more/primitive/dense/boost/69"])
    report("array puissance 10 terms ^ 7 / Boost pow",
           lambda: t["more/puissance/dense/array/10/7"] / t["more/puissance/dense/boost/10/7"])
    report("array puissance 10 terms ^ 7 / FLINT fmpz_poly_pow",
           lambda: t["more/puissance/dense/array/10/7"] / t["more/puissance/dense/flint_pow/10/7"])
    report("array compose 9 of 9 terms / FLINT fmpz_poly_compose",
           lambda: t["more/compose/dense/array/9"] / t["more/compose/dense/flint_compose/9"])
    for n in (100, 1000, 10000):
        report(f"list primitive dense {n} / Boost integrate",
               lambda n=n: t[f"more/primitive/dense/list/{n}"] /
               t[f"more/primitive/dense/boost/{n}"])
    for family in ("dense", "sparse_1e8"):
        for threads in (1, 4, 8):
            name = f"{family}/10000/{threads}"
            if f"threads/multbas/{name}" not in t:
                continue
            target(f"list multbas {family} 10^4×10^4 to half its degree / mult, {threads} threads",
                   lambda name=name: t[f"threads/multbas/{name}"] /
                   t[f"threads/multbas_mult/{name}"], 0.6)

    # plus without cliffs: a term of two lists of 10^5 terms built in turn, or of one with a
    # temporary given back between terms, at most twice a term of one list alone; 10^6 terms in
    # decreasing order well under a second; small products given back on six threads at once,
    # each at most 1.5 times its cost on one.
    for order in ("decreasing", "increasing"):
        for case, lists in (("two_in_turn", 2), ("given_back_between", 1)):
            target(f"list plus, 10^5 terms {order}, {case.replace('_', ' ')} / one list alone, "
                   "a term", lambda order=order, case=case, lists=lists:
                   t[f"plus_construction/{case}/{order}/100000"] / lists /
                   t[f"plus_construction/{order}/100000"], 2)
    report("list plus, 10^5 terms decreasing, given back between / (one list alone + the "
           "temporaries alone)",
           lambda: t["plus_construction/given_back_between/decreasing/100000"] /
           (t["plus_construction/decreasing/100000"] +
            t["plus_construction/temporaries_alone/100000"]))
    target("list plus, 10^6 terms decreasing", lambda: t["plus_construction/decreasing/1000000"] / 1e6,
           100, unit=" ms")
    target("list plus, 10^6 terms decreasing after 12 rounds of two lists in turn / one list alone",
           lambda: t["plus_construction/after_rounds_in_turn/decreasing/1000000"] /
           t["plus_construction/decreasing/1000000"], 2)
    # Each thread's own time for its products (own_time): what a product costs a thread, which
    # anything the threads share would raise on all of them. The call's time beside it waits for
    # the slowest thread, which the host holds up (bench/README.md, "3×3 products on six threads:
    # each thread's own time").
    target("list 3×3 products given back, 6 threads / 1 thread, per product, each thread's own time",
           lambda: t["threads/small_products_given_back/3x3/6/own_time"] /
           t["threads/small_products_given_back/3x3/1/own_time"], 1.5)
    for threads in (6, 4):
        report(f"list 3×3 products given back, {threads} threads / 1 thread, per product, the call "
               "(the slowest thread)",
               lambda threads=threads: t[f"threads/small_products_given_back/3x3/{threads}"] /
               t["threads/small_products_given_back/3x3/1"], with_targets=threads == 6)

    # This build against a 64-bit run of the same cases on the same machine.
    if native_run:
        nt = Times(native_run[1], statistic)
        target("list sparse 1000×1000 over [0, 1e8), this build / 64-bit",
               lambda: t["scaling/sparse_1e8/list/1000"] / nt["scaling/sparse_1e8/list/1000"], 1.5)
        for name in ("scaling/sparse_1e6/list/1000", "scaling/sparse_1e8/list/100",
                     "scaling/dense/list/3000", "mult/array/34", "mult/list/69"):
            if name in t and name in nt:
                report(f"{name}, this build / 64-bit", lambda name=name: t[name] / nt[name])
    if not tables:
        return rows, missed

    try:
        statistic.which = "min"
        fastest_peak = machine()[0]
    except (Absent, ValueError):
        fastest_peak = math.nan
    finally:
        statistic.which = "median"
    where = context.get("target", "x86_64")
    print(f"machine ({where}): {context.get('num_cpus')} CPUs at {context.get('mhz_per_cpu')} MHz; "
          f"peak {peak / 1e9:.3g} G multiply-adds/s (at the fastest repetition "
          f"{fastest_peak / 1e9:.3g}), one addition {add_ns:.3g} ns; "
          f"limit of array mult 34×34 {limit:.3g} ns (chain {chain_ns:.3g} ns, throughput "
          f"{throughput_ns:.3g} ns); beside it, passing the records {floor34:.3g} ns "
          f"({floor34_strategy:.3g} ns with the memcpy strategy)\n")

    # Small operands: one row per case, one column per implementation.
    cases, columns = {}, ["array", "array_copy_strategy", "list", "boost"]
    for name, value in t.items():
        parts = name.split("/")
        if parts[0] in ("scaling", "paths", "array_paths", "threads", "polys", "poly_loop",
                        "boost_loop", "polys_lanes", "terms", "more", "churn_fresh", "churn",
                        "plus_construction", "terms_construction"):
            continue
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

    # Building lists, and the churn: warm memory (cells given back before), and the churn
    # fresh, in a program of its own.
    built = sorted(n for n in t if n.split("/")[0] in ("plus_construction", "terms_construction",
                                                        "churn", "churn_fresh"))
    if built:
        print("\n| building and churn | ms |\n| --- | ---: |")
        for name in built:
            print(f"| {name} | {t[name] / 1e6:.4g} |")

    # At scale: milliseconds, and the list product's peak memory.
    peers = ["list", "list_fresh", "flint_johnson", "flint_mul", "boost"]
    print("\n| n × n terms (ms) | " + " | ".join(peers) +
          " | list ns/product | list result cells | list peak MB |")
    print("| --- |" + " ---: |" * (len(peers) + 3))
    for family in ("sparse_1e6", "sparse_1e8", "dense"):
        for n in sizes:
            if f"scaling/{family}/list/{n}" not in t:
                continue
            cells = [f"{t[f'scaling/{family}/{p}/{n}'] / 1e6:.4g}"
                     if f"scaling/{family}/{p}/{n}" in t else "" for p in peers]
            c = counters.get(f"scaling/{family}/list/{n}", {})
            print(f"| {family} {n} | " + " | ".join(cells) +
                  f" | {c.get('ns_per_product', 0):.3g} | {c.get('result_cells', 0):.4g}"
                  f" | {c.get('peak_MB', 0):.4g} |")

    # Division, low product, power and composition: microseconds, one column per peer.
    more = {}
    for name, value in t.items():
        parts = name.split("/")
        if parts[0] == "more":
            more.setdefault(" ".join(parts[1:3] + parts[4:]), {})[parts[3]] = value
    if more:
        peers = ["list", "list_mult", "array", "array_mult", "boost", "flint_poly", "flint_mpoly", "flint_mullow",
                 "flint_pow", "flint_compose"]
        print("\n| more (us) | " + " | ".join(peers) + " |\n| --- |" + " ---: |" * len(peers))
        for case in sorted(more, key=lambda c: [int(x) if x.isdigit() else x for x in c.split()]):
            cells = [f"{more[case][p] / 1e3:.4g}" if p in more[case] else "" for p in peers]
            print(f"| {case} | " + " | ".join(cells) + " |")

    # The array product's paths on shapes about its cut-off.
    array_paths = sorted({n.split("/")[-1] for n in t if n.startswith("array_paths/")},
                         key=lambda p: (p == "dispatch", p))
    if array_paths:
        print("\n| array mult (ns) | " + " | ".join(array_paths) + " |\n| --- |" +
              " ---: |" * len(array_paths))
        for shape in dict.fromkeys(n.split("/")[1] for n in t if n.startswith("array_paths/")):
            cells = [f"{t[f'array_paths/{shape}/{p}']:.3g}"
                     if f"array_paths/{shape}/{p}" in t else "" for p in array_paths]
            print(f"| {shape} | " + " | ".join(cells) + " |")

    paths = sorted({n.split("/")[-1] for n in per_product if n.startswith("paths/")},
                   key=lambda p: (p == "dispatch", p))
    print("\n| ns per product | " + " | ".join(paths) + " |\n| --- |" + " ---: |" * len(paths))
    shapes = sorted({"/".join(n.split("/")[1:-1]) for n in per_product if n.startswith("paths/")},
                    key=lambda s: [int(x) if x.isdigit() else x for x in s.split("/")])
    for shape in shapes:
        cells = [f"{per_product[f'paths/{shape}/{p}']:.3g}"
                 if f"paths/{shape}/{p}" in per_product else "" for p in paths]
        print(f"| {shape} | " + " | ".join(cells) + " |")

    if counts:
        print("\n| threads: ms (speed-up over 1 thread) | " +
              " | ".join(f"{c}" for c in counts) + " |\n| --- |" + " ---: |" * len(counts))
        for family in ("sparse_1e6", "sparse_1e8", "dense"):
            for n in (3000, 10000):
                for peer in ("list", "list_after_pause", "flint_mul"):
                    scale = 1e6
                    one = t.get(f"threads/{peer}/{family}/{n}/1")
                    cells = [f"{t[f'threads/{peer}/{family}/{n}/{c}'] / scale:.4g} "
                             f"({one / t[f'threads/{peer}/{family}/{n}/{c}']:.2g}×)"
                             if one and f"threads/{peer}/{family}/{n}/{c}" in t else ""
                             for c in counts]
                    print(f"| {peer} {family} {n} | " + " | ".join(cells) + " |")

    # Evaluation on many points: ns a point, and each against polys.
    evaluated = sorted({tuple(n.split("/")[2:4]) for n in t if n.startswith("polys/array/")},
                       key=lambda s: (int(s[1]), int(s[0])))
    if evaluated:
        print("\n| ns a point (× polys) | array polys | poly loop | list polys | poly loop"
              " | Boost loop |\n| --- |" + " ---: |" * 5)
        for size, n in evaluated:
            array_size, list_size = size, str(int(size) + 1)
            if f"polys/list/{list_size}/{n}" not in t:
                continue
            a, l = t[f"polys/array/{array_size}/{n}"], t[f"polys/list/{list_size}/{n}"]
            cells = []
            for name, base in ((f"polys/array/{array_size}/{n}", a),
                               (f"poly_loop/array/{array_size}/{n}", a),
                               (f"polys/list/{list_size}/{n}", l),
                               (f"poly_loop/list/{list_size}/{n}", l),
                               (f"boost_loop/{array_size}/{n}", a)):
                cells.append(f"{t[name] / int(n):.3g} ({t[name] / base:.3g}×)" if name in t else "")
            print(f"| degree {array_size} ({list_size} cells), {n} points | " + " | ".join(cells)
                  + " |")
    terms = sorted({n.split("/")[-1] for n in t if n.startswith("terms/")})
    if terms:
        print("\n| sparse list (ns) | polytermes | polyprecis | poly | poly at 0.5 |\n"
              "| --- | ---: | ---: | ---: | ---: |")
        for case in terms:
            cells = [f"{t[f'terms/{f}/{case}']:.4g}" if f"terms/{f}/{case}" in t else ""
                     for f in ("polytermes", "polyprecis", "poly", "poly_at_half")]
            print(f"| {case} | " + " | ".join(cells) + " |")
    widths = sorted(int(n.split("/")[-1]) for n in t if n.startswith("polys_lanes/"))
    if widths:
        print("\n| array polys 34 at 10^6 points, ns a point | " +
              " | ".join(f"{w} lanes" for w in widths) + " |\n| --- |" + " ---: |" * len(widths))
        print("| ns | " + " | ".join(f"{t[f'polys_lanes/array/34/1000000/{w}'] / 1e6:.3g}"
                                  for w in widths) + " |")

    return rows, missed


if __name__ == "__main__":
    sys.exit(main())
