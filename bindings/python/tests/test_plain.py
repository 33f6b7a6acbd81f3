# SPDX-FileCopyrightText: The Quindle developers
# SPDX-License-Identifier: MIT
"""The package on a Python without pandas or numpy: tables() and records()
take and give a mapping of lists. Written with unittest alone, so that it
runs on every Python the wheel is installed into; with pandas present the
same calls give DataFrames, and the same checks hold."""

import math
import sys
import unittest
import warnings
from pathlib import Path

import quindle

TABLE = {"UI": [10], "UG": [4], "IG": [3], "UIG": [2], "U": [50], "I": [20],
         "G": [8], "other": [0]}


def column(out, name):
    return [None if value is None or (not isinstance(value, (str, float))
                                      and str(value) == "<NA>") else value
            for value in list(out[name])]


class PlainPython(unittest.TestCase):
    def test_tables_takes_and_gives_a_mapping_of_lists(self):
        data = {"year": [2020, 2021], "UI": ["10", 12], "UG": [4, 6.0],
                "IG": [3, 2], "UIG": [2, 1], "U": [50, 55], "I": [20, 18],
                "G": [8, 9], "other": [0, 0]}
        out = quindle.tables(data, threads=1)
        self.assertEqual(column(out, "year"), [2020, 2021])
        self.assertEqual(column(out, "T_mbit"), [-170.93, -160.73])
        self.assertEqual(column(out, "I_mbit"), [103.15, 52.24])
        self.assertEqual(column(out, "iterations")[0], 33)
        self.assertEqual(column(out, "error"), [None, None])
        if "pandas" not in sys.modules:
            self.assertIsInstance(out, dict)
            self.assertEqual(list(out), list(data) + list(
                quindle.RESULT_COLUMNS))

    def test_a_missing_count_is_named_and_counted_in_a_warning(self):
        data = dict(TABLE, UG=[None], other=[float("nan")])
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            out = quindle.tables(data, missing="na")
        self.assertEqual(column(out, "error"), ["UG and other are missing."])
        self.assertTrue(math.isnan(column(out, "T_mbit")[0]))
        self.assertEqual([str(w.message) for w in caught], [
            '1 row has a missing count and no figures (its error names the '
            'count); missing="zero" reads a missing count as 0.'])
        self.assertIs(caught[0].category, quindle.MissingCountWarning)
        zero = quindle.tables(dict(TABLE, other=[None]), missing="zero")
        self.assertEqual(column(zero, "T_mbit"), [-170.93])
        self.assertEqual(quindle.run(UI=None, UG=4, IG=3, UIG=2, U=50, I=20,
                                     G=8, other=0, missing="na").error,
                         "UI is missing.")

    def test_a_refused_count_is_named_by_its_column(self):
        out = quindle.tables(dict(TABLE, IG=["1,5"]))
        self.assertIn("IG", column(out, "error")[0])

    def test_calls_that_cannot_be_understood(self):
        with self.assertRaisesRegex(ValueError, "UIG"):
            quindle.tables({k: v for k, v in TABLE.items() if k != "UIG"})
        with self.assertRaisesRegex(TypeError, "column 'U' holds True"):
            quindle.tables(dict(TABLE, U=[True]))
        with self.assertRaisesRegex(TypeError, "DataFrame or a mapping"):
            quindle.tables([1, 2, 3])
        with self.assertRaisesRegex(ValueError, "threads must be a whole "
                                    "number, 0 or more"):
            quindle.tables(TABLE, threads=-1)

    def test_many_rows_on_many_threads_keep_their_order(self):
        rows = 5000
        data = {name: [(r * (k + 3)) % 97 + 1 for r in range(rows)]
                for k, name in enumerate(TABLE)}
        one = quindle.tables(data, threads=1)
        many = quindle.tables(data, threads=4)
        self.assertEqual(column(one, "T_mbit"), column(many, "T_mbit"))
        self.assertEqual(column(one, "error"), column(many, "error"))

    def test_records_counts_lists_of_papers(self):
        papers = {"year": [2019, 2019, 2020, 2020, 2020],
                  "U": [1, 1, 1, "yes", None], "I": [1, 0, 0, "yes", ""],
                  "G": [0, 1, False, True, "x"]}
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            out = quindle.records(papers, by="year", missing="unplaced")
        self.assertEqual(column(out, "year"), [2019, 2020])
        self.assertEqual(column(out, "UIG"), [0, 1])
        self.assertEqual(column(out, "unplaced"), [0, 1])
        self.assertEqual([str(w.message) for w in caught], [
            '1 paper has a missing flag and is counted as unplaced; '
            'missing="no" reads a missing flag as no.'])
        out = quindle.records(papers, by="year", missing="no")
        self.assertEqual(column(out, "G"), [0, 1])
        with self.assertRaisesRegex(ValueError, r'\(by="country"\)'):
            quindle.records(papers, by="country")

    def test_openalex_reads_works_with_the_json_reader_it_carries(self):
        works = Path(__file__).resolve().parents[3] / "tests" / "data" / \
            "openalex"
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            out = quindle.openalex(str(works / "works.jsonl.gz"),
                                   institutions=str(works /
                                                    "institutions.json"))
        self.assertEqual(column(out, "publication_year"), [2020, 2021, 2022])
        self.assertEqual(column(out, "UG"), [2, 0, 1])
        summary = out.attrs["summary"]
        self.assertEqual((summary["works_read"], summary["counted"],
                          summary["retyped_from_institutions"]), (9, 9, 2))
        self.assertTrue(summary["complete"])
        self.assertEqual(caught, [])
        if "pandas" not in sys.modules:
            self.assertIsInstance(out, quindle.Columns)
        # The JSON reader the package carries is the one loaded.
        carried = Path(quindle.__file__).with_name("libquindle.so").parent
        maps = Path("/proc/self/maps").read_text(encoding="utf-8")
        loaded = {line.split()[-1] for line in maps.splitlines()
                  if "libsimdjson" in line}
        self.assertEqual(loaded, {str(path.resolve()) for path in
                                  carried.glob("libsimdjson.so.*")})

    def test_the_version_is_the_distributions(self):
        self.assertTrue(quindle.__version__[0].isdigit())


if __name__ == "__main__":
    unittest.main()
