# SPDX-FileCopyrightText: The Quindle developers
# SPDX-License-Identifier: MIT
"""Writes the small files of OpenAlex works and institutions the tests read:
the same nine works in every shape, overlapping parts, a cut gzip, broken
lines and institution records. Run it in this folder; then write the
expected outputs with quindle-tables (see tests/openalex_cli_test.sh)."""
import gzip
import json


def institution(number, name, kind, country):
    return {"id": f"https://openalex.org/I{number}", "display_name": name,
            "ror": None, "country_code": country, "type": kind}


def stanford(kind):
    return institution(97018004, "Stanford University", kind, "US")


def noaa(kind):
    return institution(4210124285,
                       "National Oceanic and Atmospheric Administration",
                       kind, "US")


def google(kind):
    return institution(1291425158, "Google (United States)", kind, "US")


def ministry(kind):
    return institution(4210088755, "Ministry of Agriculture", kind, "NL")


def knmi(kind):
    return institution(4210097070, "Royal Netherlands Meteorological Institute",
                       kind, "NL")


def station(kind):
    return institution(4210148003, "Unnamed Field Station", kind, "BR")


def work(number, year, kind, field, authorships, xpac=False):
    return {
        "id": f"https://openalex.org/W{number}", "doi": None,
        "title": f"Work {number}", "publication_year": year, "type": kind,
        "primary_topic": {"id": "https://openalex.org/T1",
                          "field": {"id": "https://openalex.org/fields/1",
                                    "display_name": field}},
        "authorships": [
            {"author_position": "first",
             "author": {"id": f"https://openalex.org/A{number}{k}",
                        "display_name": "A. Author"},
             "institutions": listed,
             "countries": sorted({i["country_code"] for i in listed
                                  if i["country_code"]})}
            for k, listed in enumerate(authorships)],
        "is_xpac": xpac,
        "abstract_inverted_index": {"We": [0], "count": [1],
                                    "\"quoted\"": [2], "{brace}": [3]},
    }


# Stanford is typed funder in W2, W7 and W8 and education elsewhere; KNMI is
# untyped in W4 and government in W5 and W9; NOAA is only ever funder and the
# field station never typed; W7 is XPAC.
works = [
    work(2100000001, 2020, "article", "Medicine",
         [[stanford("education")], [google("company")]]),
    work(2100000002, 2020, "article", "Engineering",
         [[stanford("funder"), ministry("government")]]),
    work(2100000003, 2021, "review", "Earth Sciences", [[noaa("funder")]]),
    work(2100000004, 2021, "article", "Earth Sciences",
         [[knmi(None)], [google("company")]]),
    work(2100000005, 2021, "article", "Earth Sciences",
         [[knmi("government")]]),
    work(2100000006, 2022, "article", "Agriculture", [[station(None)]]),
    work(2100000007, 2022, "article", "Medicine",
         [[stanford("funder")], [google("company"), ministry("government")]],
         xpac=True),
    work(2100000008, 2020, "book-chapter", "Medicine",
         [[stanford("education")], [noaa("funder")]]),
    work(2100000009, 2022, "article", "Engineering",
         [[stanford("Education"), knmi("government")]]),
]


def lines(chosen):
    return "".join(json.dumps(w, separators=(",", ":")) + "\n"
                   for w in chosen)


def write(name, text):
    with open(name, "w", encoding="utf-8") as out:
        out.write(text)


def page(chosen, number):
    return json.dumps({"meta": {"count": len(works), "page": number,
                                "per_page": 5},
                       "results": chosen, "group_by": []}, indent=2) + "\n"


write("works.jsonl", lines(works))
with open("works.jsonl.gz", "wb") as out:
    out.write(gzip.compress(lines(works).encode(), mtime=0))
# jq '.results[]': pretty works one after another.
write("works-stream.json",
      "".join(json.dumps(w, indent=2) + "\n" for w in works))
# jq -s: a bare array, compact on one line and pretty.
write("works-array.json", json.dumps(works, separators=(",", ":")) + "\n")
write("works-array-pretty.json", json.dumps(works, indent=2) + "\n")
# Two pretty API pages joined with cat.
write("works-pages.json", page(works[:5], 1) + page(works[5:], 2))
# A byte-order mark before JSON Lines with CRLF.
with open("works-bom.jsonl", "wb") as out:
    out.write(b"\xef\xbb\xbf" + lines(works).replace("\n", "\r\n").encode())
# gzip, found by its content whatever the name.
with open("works-gzip.json", "wb") as out:
    out.write(gzip.compress(lines(works).encode(), mtime=0))
# A mix: a compact page, a pretty work, an array and a work on one line, two
# works on a line, a pretty array.
write("works-mixed.json",
      json.dumps({"meta": {}, "results": works[:2]}, separators=(",", ":"))
      + "\n" + json.dumps(works[2], indent=4) + "\n"
      + json.dumps(works[3:5]) + " "
      + json.dumps(works[5], separators=(",", ":")) + "\n"
      + json.dumps(works[6], separators=(",", ":")) + "  "
      + json.dumps(works[7], separators=(",", ":")) + "\n\n"
      + json.dumps([works[8]], indent=1) + "\n")
# Overlapping downloads: W4 to W6 in both.
write("works-part1.jsonl", lines(works[:6]))
write("works-part2.jsonl", lines(works[3:]))
# An interrupted download: two thirds of a gzip stream.
packed = gzip.compress(lines(works).encode(), mtime=0)
with open("works-cut.jsonl.gz", "wb") as out:
    out.write(packed[: len(packed) * 2 // 3])
# Institution records, as the API's /institutions pages them.
write("institutions.json", json.dumps({"meta": {"count": 3}, "results": [
    {"id": "https://openalex.org/I4210124285",
     "display_name": "National Oceanic and Atmospheric Administration",
     "type": "government"},
    {"id": "https://openalex.org/I4210148003",
     "display_name": "Unnamed Field Station", "type": "facility"},
    {"id": "https://openalex.org/I97018004",
     "display_name": "Stanford University", "type": "funder"},
]}, indent=2) + "\n")
# Broken text among good lines: every good line still counts.
good = [json.dumps(w, separators=(",", ":")) for w in works]
write("works-broken.jsonl", "\n".join([
    good[0] + "}",                           # an extra brace after a work
    good[1][:200],                           # a line cut short
    good[2].replace("Work", "W\x01rk", 1),   # a control byte in a string
    good[3] + " " + good[4],                 # two works on a line
    "not json at all",
    good[5], good[6], good[7], good[8],
]) + "\n")
