#!/usr/bin/env bash
# SPDX-FileCopyrightText: The Quindle developers
# SPDX-License-Identifier: MIT
# quindle-tables --openalex on generated files of works shaped like
# OpenAlex's (many authorships, each with institutions and their types and
# countries, long abstracts as inverted indexes, concepts, locations), split
# into parts as the snapshot is: megabytes a second of gzip and of plain JSON
# Lines with one job and with two, against `zcat >/dev/null` of the same
# files in the same run, and peak memory.
#
#   bench/openalex_bench.sh [BUILD_FOLDER] [MEGABYTES] [PARTS]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
megabytes=${2:-256}
parts=${3:-8}
cmake --build "$build" --target quindle-tables >/dev/null
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
file=$folder/works.jsonl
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
# The parts, plain and gzip.
split -n "l/$parts" -d -a 3 --additional-suffix=.jsonl "$file" "$folder/part"
rm "$file"
for part in "$folder"/part*.jsonl; do gzip -k -6 "$part"; done
plain=$(du -cb "$folder"/part*.jsonl | tail -1 | cut -f1)
packed=$(du -cb "$folder"/part*.jsonl.gz | tail -1 | cut -f1)

# Seconds of the fastest of three runs, and its peak memory in KB and CPU
# seconds (on a machine shared with other work, the CPU time tells the rate
# a core gives).
timed() {
  local best=
  for _ in 1 2 3; do
    /usr/bin/time -f "%e %M %U %S" -o "$folder/time" "$@" >/dev/null 2>&1 || true
    read -r wall kilobytes user system < <(tail -n 1 "$folder/time")
    if [ -z "$best" ] || awk -v a="$wall" -v b="$best" 'BEGIN{exit !(a<b)}'; then
      best=$wall
      memory=$kilobytes
      cpu=$(awk -v u="$user" -v s="$system" 'BEGIN { print u + s }')
    fi
  done
  seconds=$best
}
rate() {  # NAME BYTES
  awk -v n="$1" -v b="$2" -v t="$seconds" -v k="$memory" -v p="$plain" \
      -v c="$cpu" 'BEGIN {
    printf "%-38s %6.2f s %7.1f MB/s of the files %7.1f MB/s of JSON, %6.2f s CPU, peak %d MB\n",
      n, t, b / 1e6 / t, p / 1e6 / t, c, k / 1024 }'
}
echo "$parts parts: $((plain / 1000000)) MB of JSON Lines, $((packed / 1000000)) MB gzip"
tool=$build/tool/quindle-tables
timed sh -c "zcat $folder/part*.jsonl.gz >/dev/null"
rate "zcat >/dev/null" "$packed"
zcat_seconds=$seconds
for jobs in 1 2; do
  timed "$tool" --quiet --jobs "$jobs" --openalex "$folder"/part*.jsonl.gz
  rate "quindle-tables --openalex gzip -j $jobs" "$packed"
  eval "gzip_$jobs=$seconds"
  timed "$tool" --quiet --jobs "$jobs" --openalex "$folder"/part*.jsonl
  rate "quindle-tables --openalex plain -j $jobs" "$plain"
  eval "plain_$jobs=$seconds"
done
# shellcheck disable=SC2154 # gzip_1 and the others are set by eval above
awk -v z="$zcat_seconds" -v g1="$gzip_1" -v g2="$gzip_2" -v p1="$plain_1" \
    -v p2="$plain_2" 'BEGIN {
  printf "two jobs against one: gzip %.2fx, plain %.2fx; one job against zcat: %.2fx\n",
    g1 / g2, p1 / p2, z / g1 }'
