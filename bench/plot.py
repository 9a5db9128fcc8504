#!/usr/bin/env python3
"""Draws the list product's time against n, log-log, beside FLINT's and Boost's.

Usage: /usr/bin/python3 plot.py RESULTS.json [OUTPUT.svg]   (Debian's python3-matplotlib)
  OUTPUT.svg defaults to scaling.svg beside RESULTS.json, in the build folder; name
  bench/scaling.svg to update the picture the README shows.
"""
import json
import os
import sys

import matplotlib

matplotlib.use("svg")
import matplotlib.pyplot as plt  # noqa: E402

FAMILIES = [
    ("sparse_1e6", "sparse, degrees in [0, 10⁶)"),
    ("sparse_1e8", "sparse, degrees in [0, 10⁸)"),
    ("dense", "dense, degrees 0 … n−1"),
]
PEERS = [
    ("list", "list form (polyp::mult)", "tab:blue", "o"),
    ("flint_johnson", "FLINT fmpz_mpoly_mul_johnson", "tab:orange", "s"),
    ("flint_mul", "FLINT fmpz_mpoly_mul", "tab:red", "^"),
    ("boost", "Boost polynomial<float>", "tab:green", "D"),
]


def medians(path):
    with open(path) as f:
        report = json.load(f)
    times = {}
    unit = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1}
    for b in report["benchmarks"]:
        if b["run_type"] == "aggregate" and b["aggregate_name"] != "median":
            continue
        name = "/".join(p for p in b.get("run_name", b["name"]).split("/") if ":" not in p)
        times[name] = b["real_time"] * unit[b["time_unit"]]
    return times


def plot_threads(times, axes):
    """Time against threads at n = 3000 and 10000: the list product and FLINT's fmpz_mpoly_mul."""
    for ax, (family, title) in zip(axes, FAMILIES):
        for peer, label, colour, marker in PEERS:
            for n, style in ((10000, "-"), (3000, ":")):
                points = sorted((int(name.split("/")[4]), t) for name, t in times.items()
                                if name.startswith(f"threads/{peer}/{family}/{n}/"))
                if points:
                    ax.plot(*zip(*points), style, marker=marker, color=colour,
                            label=f"{label}, n = {n}")
        ax.set_xscale("log", base=2)
        ax.set_yscale("log")
        ax.set_title(f"{title}: on threads")
        ax.set_xlabel("threads (pinned to as many cores)")
        ax.grid(True, which="both", alpha=0.3)
    axes[0].set_ylabel("seconds per product")
    axes[0].legend(fontsize=8)


def main():
    times = medians(sys.argv[1])
    threaded = any(name.startswith("threads/") for name in times)
    figure, grid = plt.subplots(2 if threaded else 1, len(FAMILIES), squeeze=False,
                                figsize=(13, 8.4 if threaded else 4.2))
    axes = grid[0]
    for ax, (family, title) in zip(axes, FAMILIES):
        for peer, label, colour, marker in PEERS:
            points = sorted((int(name.split("/")[3]), t) for name, t in times.items()
                            if name.startswith(f"scaling/{family}/{peer}/"))
            if points:
                ax.loglog(*zip(*points), marker=marker, color=colour, label=label)
        ax.set_title(title)
        ax.set_xlabel("n terms in each operand")
        ax.grid(True, which="both", alpha=0.3)
    axes[0].set_ylabel("seconds per product (median)")
    legend = {}
    for ax in axes:
        for handle, label in zip(*ax.get_legend_handles_labels()):
            legend.setdefault(label, handle)
    axes[0].legend(legend.values(), legend.keys(), fontsize=8)
    if threaded:
        plot_threads(times, grid[1])
    figure.suptitle("n × n-term products, one pinned run")
    figure.tight_layout()
    out = sys.argv[2] if len(sys.argv) > 2 else \
        os.path.join(os.path.dirname(os.path.abspath(sys.argv[1])), "scaling.svg")
    figure.savefig(out)
    print(out)


if __name__ == "__main__":
    main()
