// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// What the browser page's window asks of the WebAssembly build: the window
// description, to draw the page from, and one press of Run. The Many tables
// view has a build of its own (tables_binding.cpp).
#include <emscripten/bind.h>
#include <emscripten/val.h>

#include <string>

#include "form/form.h"
#include "run/run.h"

namespace {

using emscripten::val;

// Embind hands std::string over as UTF-8.
val Text(std::string_view text) { return val(std::string(text)); }

const char* KindName(quindle::form::Kind kind) {
  switch (kind) {
    case quindle::form::Kind::kTextBox:
      return "textbox";
    case quindle::form::Kind::kLabel:
      return "label";
    case quindle::form::Kind::kButton:
      return "button";
    case quindle::form::Kind::kPicture:
      break;
  }
  return "picture";
}

val FontObject(quindle::form::Font font) {
  val object = val::object();
  object.set("points", font.points);
  object.set("bold", font.bold);
  return object;
}

// The window as the page needs it: every caption resolved, every control's
// twips, font and focus position.
val DescribeWindow() {
  namespace form = quindle::form;
  val window = val::object();
  window.set("name", Text(form::kWindow.name));
  window.set("caption", Text(form::kWindow.caption));
  window.set("clientWidth", form::kWindow.clientWidth);
  window.set("clientHeight", form::kWindow.clientHeight);
  window.set("font", FontObject(form::kWindow.font));
  window.set("face", Text(form::kFace));
  window.set("substituteFace", Text(form::kSubstituteFace));
  window.set("substituteStretch", form::kSubstituteStretch);

  val controls = val::array();
  for (const form::Control& c : form::Controls()) {
    val control = val::object();
    control.set("name", Text(c.name));
    if (c.index != form::kNoIndex) control.set("index", c.index);
    control.set("kind", val(KindName(c.kind)));
    control.set("left", c.left);
    control.set("top", c.top);
    control.set("width", c.width);
    control.set("height", c.height);
    control.set("ownFont", c.font != form::Style::kWindowDefault);
    control.set("font", FontObject(form::FontOf(c.font)));
    control.set("caption", Text(form::Caption(c)));
    control.set("accessibleName", Text(form::AccessibleName(c)));
    control.set("accessibleDescription", Text(form::AccessibleDescription(c)));
    control.set("initialText", Text(c.initialText));
    control.set("focusOrder", c.focusOrder);
    control.set("count", c.kind == form::Kind::kTextBox &&
                             c.holds == form::Holds::kCount);
    controls.call<void>("push", control);
  }
  window.set("controls", controls);
  return window;
}

// `fields` maps each count field's name to its text; the answer lists the
// fields to write, in order, with their new texts, and the message to show.
val Run(val fields) {
  namespace form = quindle::form;
  quindle::CountTexts texts;
  for (int k = 0; k < quindle::kCellCount; ++k) {
    const auto cell = static_cast<quindle::Cell>(k);
    const std::string name(form::CountField(cell).name);
    quindle::TextOf(texts, cell) = fields[name].as<std::string>();
  }
  const quindle::RunOutcome outcome =
      quindle::RunTable(texts, form::kCellCaptions);
  val shown = val::array();
  for (int f = 0; f < quindle::kFigureCount; ++f) {
    const quindle::FigureText& figure = outcome.figures[f];
    if (figure.change == quindle::FigureText::Change::kKeep) continue;
    val entry = val::object();
    entry.set("field",
              Text(form::FigureField(static_cast<quindle::Figure>(f)).name));
    entry.set("text", Text(figure.text));
    shown.call<void>("push", entry);
  }
  val result = val::object();
  result.set("shown", shown);
  result.set("iterations", static_cast<double>(outcome.iterations));
  result.set("message", Text(outcome.sentence));
  result.set("refusedField",
             Text(outcome.refused ? form::CountField(*outcome.refused).name
                                  : std::string_view()));
  return result;
}

// Browsers first run WebAssembly from a quick baseline compilation and
// optimise a function in the background only once it has run a while, never
// during the call that is running. One fitting of about 10,000 iterations
// (some milliseconds) right after the page opens gets the fitting optimised
// while the researcher types, so the first Run is as fast as any other.
void WarmUp() { quindle::RunTable({"20", "1", "1", "", "", "", "", ""}); }

}  // namespace

EMSCRIPTEN_BINDINGS(quindle) {
  emscripten::function("describeWindow", &DescribeWindow);
  emscripten::function("run", &Run);
  emscripten::function("warmUp", &WarmUp);
}
