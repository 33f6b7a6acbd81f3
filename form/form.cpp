// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

#include "form/form.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>

namespace quindle::form {
namespace {

// Builds a label that takes no focus (order 0), belongs to no count cell (kOther) and names no
// other control, so only its place, font and caption vary.
constexpr Control Label(std::string_view name, int index, int left, int top,
                        int width, int height, Style font,
                        std::string_view caption) {
  return {name,    index,  Kind::kLabel,  left, top, width, height, font,
          caption, kOther, Holds::kCount, {},   {},  0,     {}};
}

// The count rows, top to bottom: each label stands to the left of its field,
// level with it, the labels in one column two lines high.
struct CountRow {
  int top;
  // The label is matched by name and index together, so a name used twice here, such as Label1
  // with index 0 and with index 4, still gives two distinct labels.
  Ref label;
  std::string_view caption;
  std::string_view field;
  Cell cell;
  // Copied unchanged into the count field's initial text.
  std::string_view initialText;
};

// The rows lie 600 twips apart, from 600 to 4800. Their order here sets the Tab order of the eight
// count fields, 1 to 8.
constexpr CountRow kCountRows[] = {
    {600,
     {"Label1", 0},
     "# of university-industry relations (UI)",
     "Text1",
     kUI,
     ""},
    {1200,
     {"Label2", 1},
     "# of university-government relations (UG)",
     "Text2",
     kUG,
     ""},
    {1800,
     {"Label7", 1},
     "# of industry-government relations (IG)",
     "Text3",
     kIG,
     ""},
    {2400,
     {"Label3", 2},
     "# of university-industry government relations (UIG)",
     "Text4",
     kUIG,
     ""},
    {3000,
     {"Label4", 3},
     "# of university units without relations (U)",
     "Text5",
     kU,
     ""},
    {3600,
     {"Label1", 4},
     "# of industry units without relations (I)",
     "Text6",
     kI,
     ""},
    {4200,
     {"Label8", 1},
     "# of governmental units without relations (G)",
     "Text7",
     kG,
     " "},
    {4800, {"Label8", 0}, "other", "Text8", kOther, ""},
};

// A result text box belongs to no count cell; its focus order is given explicitly because the
// result fields share the Tab sequence with the buttons.
constexpr Control ResultField(std::string_view name, int index, int left,
                              int top, int width, int height, Style font,
                              Holds holds, Ref label, int focusOrder) {
  return {name, index,  Kind::kTextBox, left,  top, width,      height, font,
          {},   kOther, holds,          label, {},  focusOrder, {}};
}

// Every button sits in one column at left 8520 with the same size and small font; only its top,
// caption and focus order differ.
constexpr Control Button(std::string_view name, std::string_view caption,
                         int top, int focusOrder) {
  return {name,   kNoIndex,      Kind::kButton,
          8520,   top,           1692,
          732,    Style::kSmall, caption,
          kOther, Holds::kCount, {},
          {},     focusOrder,    {}};
}

// The picture must stay at index 0: kControls copies element 0 first and takes the rest from index
// kPicture on.
constexpr Control kOtherControls[] = {
    {"Image1",
     kNoIndex,
     Kind::kPicture,
     240,
     240,
     1344,
     1860,
     Style::kWindowDefault,
     {},
     kOther,
     Holds::kCount,
     {},
     {},
     0,
     "Three overlapping circles, marked U, I and G: university, industry and "
     "government."},

    // The results' captions lie under their fields.
    Label("Label5", kNoIndex, 7320, 2160, 852, 372, Style::kLargeBold,
          "T(uig) ="),
    Label("Label9", kNoIndex, 9600, 2160, 1212, 492, Style::kSmall,
          "millibits of information"),
    Label("Label6", 0, 6720, 3120, 2532, 372, Style::kLarge,
          "I (ABC->AB:AC:BC)"),
    Label("Label6", 1, 8040, 3840, 852, 372, Style::kLarge, "R"),
    Label("Label6", 2, 7680, 6960, 1092, 252, Style::kWindowDefault,
          "convergence I"),

    ResultField("Text9", 0, 8400, 2160, 972, 492, Style::kLarge, Holds::kT,
                {"Label5"}, 10),
    ResultField("Text10", 1, 9360, 3000, 972, 492, Style::kLarge, Holds::kI,
                {"Label6", 0}, 12),
    ResultField("Text11", 1, 9360, 3840, 972, 492, Style::kLarge, Holds::kR,
                {"Label6", 1}, 13),
    ResultField("Text12", 0, 8760, 6960, 2172, 288, Style::kWindowDefault,
                Holds::kConvergence, {"Label6", 2}, 14),

    Button("Command1", "Run", 4920, 9),
    Button("Command2", "Quit", 5640, 11),

    Label("Label10", kNoIndex, 2640, 5760, 3372, 1572, Style::kSmall,
          "N.B.The program will sum these numbers and express them as "
          "percentages (probabilities). The researcher should take care that "
          "these are similar units of analysis (e.g., coauthored "
          "publications.)"),
};

// The picture first, then the count rows (Tab takes the fields in row order),
// then the rest.
constexpr auto kControls = [] {
  // The array size counts the picture once: 1 + 2 × 8 rows + 13 other controls − 1 = 29 controls.
  constexpr std::size_t kPicture = 1;
  std::array<Control, kPicture + 2 * std::size(kCountRows) +
                          std::size(kOtherControls) - kPicture>
      all{};
  std::size_t n = 0;
  all[n++] = kOtherControls[0];
  // The count fields take focus orders 1 to 8 here. Run (9), Text9 (10), Quit (11), Text10 (12),
  // Text11 (13) and Text12 (14) continue after them.
  int focus = 0;
  for (const CountRow& row : kCountRows) {
    // The label runs from left 2520 to 5052, which leaves a gap before its field at 5400. It
    // carries the row's cell too, which is why CountField also checks the kind.
    all[n++] = {row.label.name,
                row.label.index,
                Kind::kLabel,
                2520,
                row.top,
                2532,
                492,
                Style::kSmall,
                row.caption,
                row.cell,
                Holds::kCount,
                {},
                {},
                0,
                {}};
    // The field refers back to its row's label, and AccessibleName reads that label's caption to
    // name the field.
    all[n++] = {row.field,     kNoIndex,  Kind::kTextBox,  5400,    row.top,
                492,           288,       Style::kSmall,   {},      row.cell,
                Holds::kCount, row.label, row.initialText, ++focus, {}};
  }
  for (std::size_t i = kPicture; i < std::size(kOtherControls); ++i) {
    all[n++] = kOtherControls[i];
  }
  return all;
}();

}  // namespace

// Each row writes its caption at its Cell index, including the kOther row ("other"). This relies
// on every Cell in the rows being a valid index into CellNames.
const CellNames kCellCaptions = [] {
  CellNames captions{};
  for (const CountRow& row : kCountRows) captions[row.cell] = row.caption;
  return captions;
}();

// The window's own font is the classic dialog size.
const Window kWindow = {"Form1",
                        "The Quindle of university-industry relations ", 11256,
                        7704, Font{8.25, false}};

// Only the three caption styles have sizes of their own. kWindowDefault falls through to the
// window's font, 8.25 points and not bold.
Font FontOf(Style style) {
  switch (style) {
    case Style::kSmall:
      return {10.02, false};
    case Style::kLarge:
      return {12.52, false};
    case Style::kLargeBold:
      return {12.52, true};
    case Style::kWindowDefault:
      break;
  }
  return kWindow.font;
}

// The span views a static array, so the controls and any pointers into them last for the whole
// program.
std::span<const Control> Controls() { return kControls; }

std::string_view Caption(const Control& control) { return control.caption; }

// A text box takes its name from another control. A missing label reference therefore surfaces
// here as Find's std::out_of_range.
std::string_view AccessibleName(const Control& control) {
  switch (control.kind) {
    case Kind::kTextBox:
      return Caption(Find(control.label));
    case Kind::kPicture:
      return control.description;
    case Kind::kLabel:
    case Kind::kButton:
      break;
  }
  return Caption(control);
}

std::string_view AccessibleDescription(const Control& control) {
  if (control.kind != Kind::kTextBox) return {};
  switch (control.holds) {
    case Holds::kT:
    case Holds::kI:
    case Holds::kR:
      return "millibits";
    case Holds::kCount:
    case Holds::kConvergence:
      break;
  }
  return {};
}

// A linear scan that returns the first match. A Ref written with a name only, such as {"Label5"},
// matches only a control whose index is kNoIndex.
const Control& Find(Ref ref) {
  for (const Control& c : kControls) {
    if (c.name == ref.name && c.index == ref.index) return c;
  }
  throw std::out_of_range("no control " + std::string(ref.name) + " (" +
                          std::to_string(ref.index) + ")");
}

// Controls with order 0 are left out. The sort runs by number, not by creation order, so the 14
// focusable controls come back as 1 to 14.
std::vector<const Control*> FocusOrder() {
  std::vector<const Control*> order;
  for (const Control& c : kControls) {
    if (c.focusOrder > 0) order.push_back(&c);
  }
  // The emscripten's standard library has no std::ranges::sort yet.
  std::sort(order.begin(), order.end(), [](const Control* a, const Control* b) {
    return a->focusOrder < b->focusOrder;
  });
  return order;
}

// Any Figure not named in the chain maps to kR. The first matching text box in creation order is
// returned.
const Control& FigureField(Figure figure) {
  const Holds holds = figure == Figure::kT             ? Holds::kT
                      : figure == Figure::kConvergence ? Holds::kConvergence
                      : figure == Figure::kI           ? Holds::kI
                                                       : Holds::kR;
  for (const Control& c : kControls) {
    if (c.kind == Kind::kTextBox && c.holds == holds) return c;
  }
  throw std::out_of_range("no field for a figure");
}

// Result fields also carry cell kOther, so the holds check keeps them from matching; for kOther
// this returns Text8.
const Control& CountField(Cell cell) {
  for (const Control& c : kControls) {
    if (c.kind == Kind::kTextBox && c.holds == Holds::kCount &&
        c.cell == cell) {
      return c;
    }
  }
  throw std::out_of_range("no count field for cell " + std::to_string(cell));
}

}  // namespace quindle::form
