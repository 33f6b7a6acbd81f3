// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// Quindle's window as plain data, free of any toolkit: every control's name,
// kind, place, caption, font and initial text, and the focus order. The Qt
// window and the browser page are both drawn from it, so a caption or a
// position is changed here and nowhere else.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "calc/types.h"

namespace quindle::form {

// Controls that share a name are told apart by their index; the others have
// none.
inline constexpr int kNoIndex = -1;

enum class Kind { kTextBox, kLabel, kButton, kPicture };

// The window's own font, or one of the three styles of the captions.
enum class Style { kWindowDefault, kSmall, kLarge, kLargeBold };

struct Font {
  double points;
  bool bold;
};

// The captions were laid out for this face. Where it is missing, the
// substitute takes its place, condensed to the narrower widths the captions
// were fitted to (a width in percent of the substitute's own).
inline constexpr std::string_view kFace = "MS Sans Serif";
inline constexpr std::string_view kSubstituteFace = "Liberation Sans";
inline constexpr int kSubstituteStretch = 90;

Font FontOf(Style style);

// What a text box holds: one of the eight counts, or one of the results.
enum class Holds { kCount, kT, kI, kR, kConvergence };

// A control by name and index.
struct Ref {
  std::string_view name;
  int index = kNoIndex;
};

struct Control {
  std::string_view name;
  int index;
  Kind kind;
  // Twips (1/1440 inch) from the top-left corner of the client area. The
  // picture's box is its bitmap's size at 12 twips a pixel; the bitmap is
  // drawn unscaled from Left, Top.
  int left, top, width, height;
  Style font;
  // The caption of a label or button.
  std::string_view caption;
  // The count label or count field of this cell.
  Cell cell;
  Holds holds;  // text boxes only
  Ref label;    // text boxes: the label whose caption names the box
  std::string_view initialText;
  int focusOrder;  // 1 for the first control Tab reaches; 0 for never
  std::string_view description;  // the picture, in words
};

struct Window {
  std::string_view name;
  std::string_view caption;
  int clientWidth, clientHeight;  // twips
  Font font;  // for the controls that set no font of their own
};

extern const Window kWindow;

// Every control, in the order the window creates them: where two overlap,
// the later one lies on top.
std::span<const Control> Controls();

// The caption of the label beside each cell's count field, indexed by Cell.
// A refusal in the window names a count by it, so the researcher finds the
// field at once.
extern const CellNames kCellCaptions;

// What a label or button shows.
std::string_view Caption(const Control& control);

// What names a control to a screen reader: a text box by its label's
// caption, a label or button by its caption, the picture by its
// description.
std::string_view AccessibleName(const Control& control);

// What a screen reader adds after a control's name: the unit of the T, I
// and R fields ("millibits"); empty for every other control.
std::string_view AccessibleDescription(const Control& control);

// The control called `ref`; throws std::out_of_range when there is none.
const Control& Find(Ref ref);

// The controls that take the focus, in the order Tab moves through them.
std::vector<const Control*> FocusOrder();

// The count field of a cell.
const Control& CountField(Cell cell);

// The result field that shows a figure.
const Control& FigureField(Figure figure);

}  // namespace quindle::form
