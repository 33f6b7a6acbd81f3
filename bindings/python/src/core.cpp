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
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "run/run.h"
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
  if (PyFloat_Check(object)) {
    const double number = PyFloat_AS_DOUBLE(object);
    return std::isnan(number) ? std::string() : quindle::CountTextOf(number);
  }
  if (PyLong_Check(object)) return Utf8(py::str(value));
  // numpy's scalars and the like: whole numbers by their digits, other real
  // numbers as the float nearest to them.
  if (PyIndex_Check(object)) {
    const auto whole =
        py::reinterpret_steal<py::object>(PyNumber_Index(object));
    if (whole) return Utf8(py::str(whole));
    PyErr_Clear();
  }
  static PyObject* const real = Kept("numbers", "Real");
  const int isReal = PyObject_IsInstance(object, real);
  if (isReal < 0) PyErr_Clear();
  if (isReal == 1) {
    const double number = PyFloat_AsDouble(object);
    if (!(number == -1 && PyErr_Occurred())) {
      return std::isnan(number) ? std::string() : quindle::CountTextOf(number);
    }
    PyErr_Clear();
  }
  return Utf8(py::str(value));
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
  module.def("compute", &Compute, py::arg("columns"), py::arg("names"),
             py::arg("rows"), py::arg("threads") = 0,
             "Runs every row of the eight count columns (in cell order, a "
             "refusal naming a count by `names`) on `threads` threads (0: one "
             "a core). Returns T, I, R, convergence (NaN where absent), "
             "iterations, whether the fitting ran, and the errors (None where "
             "there is none).");
}
