// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// The package's native part, quindle._core: the count columns of a frame in,
// every row's run out. Each row goes through the shared run, as in the window
// and the file tool, so the figures, iteration counts and sentences are
// theirs to the last bit. A frame is computed on every core with the
// interpreter's lock released: the counts are copied out of Python first and
// the results handed back after.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <exception>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "calc/number_text.h"
#include "run/run.h"
#include "tables/records.h"
#include "tables/table_file.h"

namespace py = pybind11;

namespace {

using quindle::Cell;
using quindle::Figure;
using quindle::FigureText;
using quindle::kCellCount;

// One count column, held outside Python while the rows are computed.
struct Column {
  enum class Kind { kTexts, kReals, kIntegers, kNaturals };
  Kind kind = Kind::kTexts;
  std::vector<std::string> texts;
  std::vector<double> reals;
  std::vector<std::int64_t> integers;
  std::vector<std::uint64_t> naturals;

  // The row's count as the text the run reads. A number becomes the text of
  // the float nearest to it; a whole number keeps its own digits, which read
  // as that same float; NaN is a blank field.
  std::string TextAt(std::size_t row) const {
    switch (kind) {
      case Kind::kTexts:
        return texts[row];
      case Kind::kReals:
        return std::isnan(reals[row]) ? std::string()
                                      : quindle::CountTextOf(reals[row]);
      case Kind::kIntegers:
        return std::to_string(integers[row]);
      case Kind::kNaturals:
        return std::to_string(naturals[row]);
    }
    return {};
  }
};

// A module's attribute, kept for the life of the process: releasing it at
// exit would come after the interpreter has gone.
PyObject* Kept(const char* module, const char* name) {
  return py::object(py::module_::import(module).attr(name)).release().ptr();
}

std::string Utf8(py::handle text) {
  Py_ssize_t size = 0;
  if (const char* bytes = PyUnicode_AsUTF8AndSize(text.ptr(), &size)) {
    return std::string(bytes, static_cast<std::size_t>(size));
  }
  // A lone surrogate has no UTF-8 form; it is read as a character that no
  // count holds, so the row is refused rather than the call.
  PyErr_Clear();
  const auto encoded = py::reinterpret_steal<py::object>(
      PyUnicode_AsEncodedString(text.ptr(), "utf-8", "replace"));
  if (!encoded) throw py::error_already_set();
  return std::string(py::bytes(encoded));
}

// A number as text: whole numbers (Python's, numpy's and the like) by their
// digits, other real numbers by `real`; anything else as its str().
template <typename Real>
std::string TextOfNumber(py::handle value, Real real) {
  PyObject* object = value.ptr();
  if (PyFloat_Check(object)) return real(PyFloat_AS_DOUBLE(object));
  if (PyLong_Check(object)) return Utf8(py::str(value));
  if (PyIndex_Check(object)) {
    const auto whole =
        py::reinterpret_steal<py::object>(PyNumber_Index(object));
    if (whole) return Utf8(py::str(whole));
    PyErr_Clear();
  }
  static PyObject* const realType = Kept("numbers", "Real");
  const int isReal = PyObject_IsInstance(object, realType);
  if (isReal < 0) PyErr_Clear();
  if (isReal == 1) {
    const double number = PyFloat_AsDouble(object);
    if (!(number == -1 && PyErr_Occurred())) return real(number);
    PyErr_Clear();
  }
  return Utf8(py::str(value));
}

// One element of a column of objects, or one count given to run(), as the
// text the run reads: texts as they stand, None as a blank field, numbers as
// in Column::TextAt, and anything else as its str(), which the reading
// refuses with a sentence if it is no count.
std::string TextOfObject(py::handle value) {
  PyObject* object = value.ptr();
  if (value.is_none()) return {};
  if (PyUnicode_Check(object)) return Utf8(value);
  if (PyBytes_Check(object)) {
    return std::string(py::reinterpret_borrow<py::bytes>(value));
  }
  if (PyBool_Check(object)) return Utf8(py::str(value));
  return TextOfNumber(value, [](double number) {
    return std::isnan(number) ? std::string() : quindle::CountTextOf(number);
  });
}

template <typename T>
std::vector<T> Copied(const py::array& array, std::size_t rows) {
  const auto typed = py::array_t<T, py::array::c_style>::ensure(array);
  if (!typed || typed.ndim() != 1 ||
      static_cast<std::size_t>(typed.shape(0)) != rows) {
    throw py::value_error("a count column does not have one value a row");
  }
  return std::vector<T>(typed.data(), typed.data() + rows);
}

// Whether an element of a column of objects is one of pandas' missing
// values: None, NaN, NA and NaT are told at once; what else pandas counts
// as missing (a Decimal NaN, numpy's NaT) is asked of pandas, for the few
// elements that are neither a text nor a number.
bool IsMissing(PyObject* object) {
  static PyObject* const na = Kept("pandas", "NA");
  static PyObject* const notATime = Kept("pandas", "NaT");
  static PyObject* const isna = Kept("pandas", "isna");
  if (object == Py_None || object == na || object == notATime) return true;
  if (PyFloat_Check(object)) return std::isnan(PyFloat_AS_DOUBLE(object));
  if (PyUnicode_Check(object) || PyLong_Check(object) ||
      PyBytes_Check(object)) {
    return false;
  }
  const auto answer =
      py::reinterpret_steal<py::object>(PyObject_CallOneArg(isna, object));
  if (!answer) throw py::error_already_set();
  // For a list-like element pandas answers with an array: not missing.
  return answer.ptr() == Py_True;
}

// A column is numbers (float64, int64 or uint64), a numpy array of objects
// (a column of a frame), or any sequence of objects (the counts given to
// run()).
Column ColumnOf(py::handle values, std::size_t rows) {
  Column column;
  const auto wrongLength = [] {
    return py::value_error("a count column does not have one value a row");
  };
  if (py::isinstance<py::array>(values)) {
    const auto array = py::reinterpret_borrow<py::array>(values);
    const py::dtype dtype = array.dtype();
    if (dtype.kind() == 'O') {
      if (array.ndim() != 1 ||
          static_cast<std::size_t>(array.shape(0)) != rows) {
        throw wrongLength();
      }
      column.texts.resize(rows);
      for (std::size_t row = 0; row < rows; ++row) {
        // An object array's elements are object pointers, strided.
        PyObject* const element = *reinterpret_cast<PyObject* const*>(
            static_cast<const char*>(array.data()) +
            static_cast<py::ssize_t>(row) * array.strides(0));
        if (!IsMissing(element)) column.texts[row] = TextOfObject(element);
      }
      return column;
    }
    if (dtype.is(py::dtype::of<double>())) {
      column.kind = Column::Kind::kReals;
      column.reals = Copied<double>(array, rows);
      return column;
    }
    if (dtype.is(py::dtype::of<std::int64_t>())) {
      column.kind = Column::Kind::kIntegers;
      column.integers = Copied<std::int64_t>(array, rows);
      return column;
    }
    if (dtype.is(py::dtype::of<std::uint64_t>())) {
      column.kind = Column::Kind::kNaturals;
      column.naturals = Copied<std::uint64_t>(array, rows);
      return column;
    }
  }
  const auto list = py::reinterpret_borrow<py::sequence>(values);
  if (list.size() != rows) throw wrongLength();
  column.texts.reserve(rows);
  for (const py::handle value : list) {
    column.texts.push_back(IsMissing(value.ptr()) ? std::string()
                                                  : TextOfObject(value));
  }
  return column;
}

// The results of every row, written by the threads straight into the arrays
// handed back.
struct Results {
  double* T;
  double* I;
  double* R;
  double* convergence;
  std::int64_t* iterations;
  bool* ran;
  std::vector<std::string> sentences;

  void Store(std::size_t row, quindle::RunOutcome outcome) {
    const auto value = [&](Figure figure) {
      const FigureText& text = outcome[figure];
      return text.change == FigureText::Change::kShow
                 ? text.value
                 : std::numeric_limits<double>::quiet_NaN();
    };
    T[row] = value(Figure::kT);
    I[row] = value(Figure::kI);
    R[row] = value(Figure::kR);
    convergence[row] = value(Figure::kConvergence);
    // The fitting ran, and its iterations are a figure, when T(uig) is shown.
    ran[row] = outcome[Figure::kT].change == FigureText::Change::kShow;
    iterations[row] = ran[row] ? outcome.iterations : 0;
    sentences[row] = std::move(outcome.sentence);
  }
};

// Rows are handed out in small ranges, so that a core that meets a slow
// table does not hold up the others' share.
constexpr std::size_t kRowsPerRange = 16;

// Computes every row on `threads` threads while the calling thread, without
// the interpreter's lock, wakes now and then to let Ctrl-C stop a long frame.
void ComputeRows(const std::array<Column, kCellCount>& columns,
                 const quindle::CellNames& names, std::size_t rows,
                 unsigned threads, Results& results) {
  const auto compute = [&](std::size_t row) {
    quindle::CountTexts texts;
    for (int k = 0; k < kCellCount; ++k) {
      quindle::TextOf(texts, static_cast<Cell>(k)) = columns[k].TextAt(row);
    }
    results.Store(row, quindle::RunTable(texts, names));
  };
  if (threads <= 1 || rows <= kRowsPerRange) {
    for (std::size_t row = 0; row < rows; ++row) compute(row);
    return;
  }

  std::atomic<std::size_t> next{0};
  std::atomic<bool> stop{false};
  std::mutex mutex;
  std::condition_variable finished;
  unsigned running = threads;
  std::exception_ptr failure;
  const auto work = [&] {
    try {
      while (!stop) {
        const std::size_t begin = next.fetch_add(kRowsPerRange);
        if (begin >= rows) break;
        const std::size_t end = std::min(rows, begin + kRowsPerRange);
        for (std::size_t row = begin; row < end && !stop; ++row) compute(row);
      }
    } catch (...) {
      std::lock_guard lock(mutex);
      if (!failure) failure = std::current_exception();
      stop = true;
    }
    std::lock_guard lock(mutex);
    --running;
    finished.notify_all();
  };

  bool interrupted = false;
  {
    std::vector<std::thread> pool;
    pool.reserve(threads);
    for (unsigned t = 0; t < threads; ++t) pool.emplace_back(work);
    std::unique_lock lock(mutex);
    while (!finished.wait_for(lock, std::chrono::milliseconds(100),
                              [&] { return running == 0; })) {
      lock.unlock();
      {
        py::gil_scoped_acquire acquire;
        if (PyErr_CheckSignals() != 0) {
          interrupted = true;
          stop = true;
        }
      }
      lock.lock();
      if (interrupted) break;
    }
    lock.unlock();
    for (std::thread& thread : pool) thread.join();
  }
  if (failure) std::rethrow_exception(failure);
  if (interrupted) {
    py::gil_scoped_acquire acquire;
    throw py::error_already_set();
  }
}

py::tuple Compute(const py::sequence& values,
                  const std::vector<std::string>& columnNames, std::size_t rows,
                  unsigned threads) {
  if (py::len(values) != kCellCount || columnNames.size() != kCellCount) {
    throw py::value_error("eight count columns are needed, in cell order");
  }
  std::array<Column, kCellCount> columns;
  quindle::CellNames names;
  for (int k = 0; k < kCellCount; ++k) {
    columns[k] = ColumnOf(values[k], rows);
    names[k] = columnNames[k];
  }
  if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
  threads = static_cast<unsigned>(std::min<std::size_t>(
      threads, (rows + kRowsPerRange - 1) / kRowsPerRange));

  const auto n = static_cast<py::ssize_t>(rows);
  py::array_t<double> T(n), I(n), R(n), convergence(n);
  py::array_t<std::int64_t> iterations(n);
  py::array_t<bool> ran(n);
  Results results{T.mutable_data(),
                  I.mutable_data(),
                  R.mutable_data(),
                  convergence.mutable_data(),
                  iterations.mutable_data(),
                  ran.mutable_data(),
                  std::vector<std::string>(rows)};
  {
    py::gil_scoped_release release;
    ComputeRows(columns, names, rows, threads, results);
  }

  py::list errors(n);
  for (std::size_t row = 0; row < rows; ++row) {
    const std::string& sentence = results.sentences[row];
    if (sentence.empty()) {
      errors[row] = py::none();
    } else {
      // A sentence quotes the count's text, which a cut may have ended inside
      // a character that was never valid UTF-8.
      const auto text = py::reinterpret_steal<py::object>(PyUnicode_DecodeUTF8(
          sentence.data(), static_cast<Py_ssize_t>(sentence.size()),
          "replace"));
      if (!text) throw py::error_already_set();
      errors[row] = text;
    }
  }
  return py::make_tuple(T, I, R, convergence, iterations, ran, errors);
}

std::vector<std::size_t> FindCountColumns(
    const std::vector<std::string>& header) {
  try {
    const quindle::tables::Layout layout =
        quindle::tables::FindCountColumns(header);
    return {layout.countColumn.begin(), layout.countColumn.end()};
  } catch (const quindle::tables::FileError& error) {
    throw py::value_error(error.what());
  }
}

// A text from C++ as a Python str. A sentence may quote a value given as
// bytes, which need not be valid UTF-8.
py::object PythonText(const std::string& text) {
  const auto object = py::reinterpret_steal<py::object>(PyUnicode_DecodeUTF8(
      text.data(), static_cast<Py_ssize_t>(text.size()), "replace"));
  if (!object) throw py::error_already_set();
  return object;
}

// --- Counting papers --------------------------------------------------------
// A frame of papers is counted by the code of quindle-tables --records: each
// value becomes the text a file of papers would hold in its field, and the
// rows go through PaperColumns and Tally as the tool's rows do, so a frame
// and the same papers written to a file give the same tables.

// One value of a paper as the text of its field: a text as it stands; a
// missing value empty; True and False as 1 and 0; a whole number by its
// digits; another real number by the shortest text that reads back as it
// (2020.0 is "2020", so a year held as a float groups with the same year
// held as a whole number); a list or array, such as a paper's institution
// types, as its elements joined by ';'; anything else as its str().
std::string FieldTextOf(py::handle value) {
  PyObject* const object = value.ptr();
  if (PyUnicode_Check(object)) return Utf8(value);
  if (PyList_Check(object) || PyTuple_Check(object) ||
      (py::isinstance<py::array>(value) &&
       py::reinterpret_borrow<py::array>(value).ndim() == 1)) {
    std::string joined;
    bool first = true;
    for (const py::handle element : value) {
      if (!first) joined += ';';
      first = false;
      joined += FieldTextOf(element);
    }
    return joined;
  }
  if (IsMissing(object)) return {};
  static PyObject* const numpyBool = Kept("numpy", "bool_");
  if (PyBool_Check(object) ||
      PyObject_TypeCheck(object, reinterpret_cast<PyTypeObject*>(numpyBool))) {
    const int truth = PyObject_IsTrue(object);
    if (truth < 0) throw py::error_already_set();
    return truth ? "1" : "0";
  }
  if (PyBytes_Check(object)) {
    return std::string(py::reinterpret_borrow<py::bytes>(value));
  }
  return TextOfNumber(value, [](double number) {
    return std::isnan(number) ? std::string() : quindle::ShortestText(number);
  });
}

// A column of papers (float64, int64, uint64, bool or objects; the package
// hands every other type over as objects) as the texts of its fields.
std::vector<std::string> FieldTexts(const py::array& array, std::size_t rows) {
  if (array.ndim() != 1 || static_cast<std::size_t>(array.shape(0)) != rows) {
    throw py::value_error("a column of papers does not have one value a row");
  }
  const py::dtype dtype = array.dtype();
  const char kind = dtype.kind();
  if (!(kind == 'O' || (kind == 'b' && dtype.itemsize() == 1) ||
        ((kind == 'f' || kind == 'i' || kind == 'u') &&
         dtype.itemsize() == 8))) {
    throw py::type_error(
        "a column of papers is handed over as float64, int64, uint64, bool "
        "or objects");
  }
  const auto* const data = static_cast<const char*>(array.data());
  const py::ssize_t stride = rows == 0 ? 0 : array.strides(0);
  // The elements of an array need not be aligned.
  const auto at = [&](std::size_t row, auto& value) {
    std::memcpy(&value, data + static_cast<py::ssize_t>(row) * stride,
                sizeof value);
  };
  std::vector<std::string> texts(rows);
  for (std::size_t row = 0; row < rows; ++row) {
    switch (kind) {
      case 'O': {
        PyObject* element = nullptr;
        at(row, element);
        texts[row] = FieldTextOf(element);
        break;
      }
      case 'f': {
        double number = 0;
        at(row, number);
        if (!std::isnan(number)) texts[row] = quindle::ShortestText(number);
        break;
      }
      case 'i': {
        std::int64_t number = 0;
        at(row, number);
        texts[row] = std::to_string(number);
        break;
      }
      case 'u': {
        std::uint64_t number = 0;
        at(row, number);
        texts[row] = std::to_string(number);
        break;
      }
      default: {  // 'b'
        bool flag = false;
        at(row, flag);
        texts[row] = flag ? "1" : "0";
      }
    }
  }
  return texts;
}

// PaperColumns keeps to itself which columns it reads, so it is asked, and
// only those columns of a frame are turned into texts. Group() hands back
// the fields at its group columns: a row whose every field is its own
// position names them, in the order of `by`.
std::vector<std::size_t> GroupColumns(
    const quindle::tables::PaperColumns& papers, std::size_t width) {
  quindle::tables::Record numbered;
  for (std::size_t c = 0; c < width; ++c) {
    numbered.fields.push_back(std::to_string(c));
  }
  std::vector<std::size_t> positions;
  for (const std::string& position : papers.Group(numbered)) {
    positions.push_back(std::stoul(position));
  }
  return positions;
}

// Actors() sees a mark only in a flag column, or in the types column: a row
// marked in one column at a time tells which those are.
std::vector<std::size_t> ActorColumns(
    const quindle::tables::PaperColumns& papers, std::size_t width,
    bool types) {
  const quindle::tables::ActorMap marks{{"mark", quindle::tables::kActorU}};
  quindle::tables::Record marked;
  marked.fields.resize(width);
  std::vector<std::size_t> positions;
  for (std::size_t c = 0; c < width; ++c) {
    marked.fields[c] = types ? "mark" : "1";
    std::string problem;
    const std::optional<unsigned> actors =
        papers.Actors(marked, marks, problem);
    if (actors && *actors != 0) positions.push_back(c);
    marked.fields[c].clear();
  }
  return positions;
}

// Counts the papers of a frame, one a row, by group. `column(position)`
// hands over the frame's column at that position. Returns the positions of
// the group columns; one entry a group, in the tool's order, the row of the
// group's first paper (whose values the package shows as the group's); the
// names of the count columns (the eight counts and unplaced) and their
// values; then each paper that could not be read, as (row, why).
py::tuple CountPapers(const std::vector<std::string>& header,
                      const py::function& column, std::size_t rows,
                      const std::optional<std::string>& typesColumn,
                      const std::vector<std::string>& by,
                      const std::vector<std::string>& mappings) {
  namespace tables = quindle::tables;
  // The call is checked in the tool's order: the map, the columns, then the
  // columns of the tables (a group column may not take a count's name).
  tables::ActorMap map = tables::DefaultActorMap();
  std::optional<tables::PaperColumns> papers;
  tables::Layout layout;
  try {
    for (const std::string& mapping : mappings) {
      tables::AddMapping(map, mapping);
    }
    papers.emplace(header, typesColumn, by);
    layout = tables::Tally(by).RowLayout();
  } catch (const tables::FileError& error) {
    throw py::value_error(error.what());
  }

  const std::size_t width = header.size();
  const std::vector<std::size_t> grouping = GroupColumns(*papers, width);
  std::vector<std::size_t> read =
      ActorColumns(*papers, width, typesColumn.has_value());
  read.insert(read.end(), grouping.begin(), grouping.end());
  std::sort(read.begin(), read.end());
  read.erase(std::unique(read.begin(), read.end()), read.end());
  std::vector<std::vector<std::string>> texts(width);
  for (const std::size_t c : read) {
    texts[c] = FieldTexts(column(c), rows);
  }

  tables::Tally tally(by);
  std::map<std::vector<std::string>, std::size_t> firstRow;
  py::list problems;
  tables::Record paper;
  paper.fields.resize(width);
  std::string problem;
  for (std::size_t row = 0; row < rows; ++row) {
    for (const std::size_t c : read) paper.fields[c] = std::move(texts[c][row]);
    paper.line = static_cast<std::int64_t>(row);
    problem.clear();
    const std::optional<unsigned> actors = papers->Actors(paper, map, problem);
    if (!problem.empty()) {
      problems.append(py::make_tuple(row, PythonText(problem)));
    }
    std::vector<std::string> group = papers->Group(paper);
    tally.Add(group, actors);
    firstRow.try_emplace(std::move(group), row);
  }

  const std::vector<tables::Record> groups = tally.Rows();
  const std::size_t named = by.size();
  const std::size_t counted = layout.header.size() - named;
  const auto n = static_cast<py::ssize_t>(groups.size());
  py::array_t<std::int64_t> first(n);
  py::array_t<std::int64_t> counts({n, static_cast<py::ssize_t>(counted)});
  auto firstAt = first.mutable_unchecked<1>();
  auto countAt = counts.mutable_unchecked<2>();
  for (py::ssize_t g = 0; g < n; ++g) {
    const std::vector<std::string>& fields =
        groups[static_cast<std::size_t>(g)].fields;
    const std::vector<std::string> group(
        fields.begin(), fields.begin() + static_cast<std::ptrdiff_t>(named));
    firstAt(g) = static_cast<std::int64_t>(firstRow.at(group));
    for (std::size_t k = 0; k < counted; ++k) {
      const std::string& text = fields[named + k];
      std::int64_t count = 0;
      std::from_chars(text.data(), text.data() + text.size(), count);
      countAt(g, static_cast<py::ssize_t>(k)) = count;
    }
  }
  const std::vector<std::string> countNames(
      layout.header.begin() + static_cast<std::ptrdiff_t>(named),
      layout.header.end());
  return py::make_tuple(grouping, first, countNames, counts, problems);
}

}  // namespace

PYBIND11_MODULE(_core, module) {
  module.doc() = "Quindle's native part: the shared run of a frame's rows.";

  std::vector<std::string> cellNames;
  for (const std::string_view name : quindle::kCellNames) {
    cellNames.emplace_back(name);
  }
  module.attr("CELL_NAMES") = py::tuple(py::cast(cellNames));

  module.def("find_count_columns", &FindCountColumns, py::arg("names"),
             "The positions of the eight count columns among `names`, in "
             "cell order; ValueError naming every count column missing or "
             "named twice.");
  module.def("count_papers", &CountPapers, py::arg("header"), py::arg("column"),
             py::arg("rows"), py::arg("types"), py::arg("by"),
             py::arg("mappings"),
             "Counts a frame of papers, one a row, by the groups of the "
             "columns `by`, as quindle-tables --records counts a file. "
             "Returns the positions of the group columns, the row of each "
             "group's first paper, the names and values of the count columns "
             "(groups in the tool's order), and the papers that could not be "
             "read as (row, why); ValueError "
             "with the tool's sentence for a call it would refuse.");
  module.def("compute", &Compute, py::arg("columns"), py::arg("names"),
             py::arg("rows"), py::arg("threads") = 0,
             "Runs every row of the eight count columns (in cell order, a "
             "refusal naming a count by `names`) on `threads` threads (0: one "
             "a core). Returns T, I, R, convergence (NaN where absent), "
             "iterations, whether the fitting ran, and the errors (None where "
             "there is none).");
}
