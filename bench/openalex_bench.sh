#!/usr/bin/env bash
# SPDX-FileCopyrightText: The Quindle developers
# SPDX-License-Identifier: MIT
# quindle-tables --openalex on a generated file of works shaped like
# OpenAlex's (many authorships, each with institutions and their types and
# countries, long abstracts as inverted indexes, concepts, locations):
# megabytes of JSON Lines a second, and peak memory.
#
#   bench/openalex_bench.sh [BUILD_FOLDER] [MEGABYTES]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
megabytes=${2:-256}
cmake --build "$build" --target quindle-tables >/dev/null
file=$(mktemp --suffix=.jsonl)
trap 'rm -f "$file" "$file.time"' EXIT
/usr/bin/python3 - "$file" "$megabytes" <<'PY'
import json, random, sys
path, megabytes = sys.argv[1], int(sys.argv[2])
random.seed(20261212)
words = [f"w{n}" for n in range(5000)]
types = ["education"] * 6 + ["company", "government", "healthcare",
                             "nonprofit", "facility", "funder", None]
countries = ["NL", "DE", "US", "CN", "BR", "FR", "GB", "JP", None]
with open(path, "w", encoding="utf-8") as out:
    size, n = 0, 0
    while size < megabytes << 20:
        n += 1
        abstract = {}
        for position in range(random.randint(80, 300)):
            abstract.setdefault(random.choice(words), []).append(position)
        work = {
            "id": f"https://openalex.org/W{n}",
            "doi": f"https://doi.org/10.1234/{n}",
            "title": " ".join(random.choices(words, k=12)),
            "publication_year": random.randint(1990, 2024),
            "type": random.choice(["article", "article", "review", "book-chapter"]),
            "authorships": [{
                "author_position": "middle",
                "author": {"id": f"https://openalex.org/A{random.randint(1, 10**8)}",
                           "display_name": "A. Author"},
                "institutions": [{
                    "id": f"https://openalex.org/I{random.randint(1, 10**5)}",
                    "display_name": "Some Institution",
                    "ror": "https://ror.org/00000000",
                    "country_code": random.choice(countries),
                    "type": random.choice(types),
                } for _ in range(random.randint(0, 3))],
                "raw_affiliation_string": "Department, Institution, City",
            } for _ in range(random.randint(1, 12))],
            "concepts": [{"id": f"https://openalex.org/C{c}", "score": 0.5}
                         for c in range(random.randint(3, 10))],
            "cited_by_count": random.randint(0, 500),
            "abstract_inverted_index": abstract,
        }
        line = json.dumps(work, separators=(",", ":")) + "\n"
        out.write(line)
        size += len(line)
print(f"file: {n} works, {size / 2**20:.0f} MB", file=sys.stderr)
PY
/usr/bin/time -f '%e %M' -o "$file.time" "$build/tables/quindle-tables" \
  --quiet --openalex "$file" --by publication_year >/dev/null
read -r wall kilobytes <"$file.time"
bytes=$(stat -c %s "$file")
awk -v b="$bytes" -v t="$wall" -v k="$kilobytes" 'BEGIN {
  printf "quindle-tables --openalex: %.2f s, %.0f MB/s, peak memory %d MB\n",
    t, b / 2^20 / t, k / 1024 }'
