// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

#include "form/form.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

namespace quindle::form {
namespace {

// Both front-ends address controls by name and index: two controls under one
// address would leave one of them unreachable.
TEST(Form, EveryControlHasItsOwnAddressAndATextBoxALabel) {
  std::set<std::pair<std::string_view, int>> seen;
  for (const Control& c : Controls()) {
    EXPECT_TRUE(seen.insert({c.name, c.index}).second) << c.name;
    EXPECT_GT(c.width, 0) << c.name;
    EXPECT_GT(c.height, 0) << c.name;
    if (c.kind == Kind::kTextBox) {
      EXPECT_EQ(Find(c.label).kind, Kind::kLabel) << c.name;
    }
    if (c.kind != Kind::kTextBox) {
      EXPECT_FALSE(AccessibleName(c).empty()) << c.name;
    }
  }
  EXPECT_EQ(Controls().size(), 29u);
}

// Each cell has one field, and the label beside it quotes the same caption
// the calculation's refusals quote for that cell.
TEST(Form, EachCellHasOneFieldNamedByItsCaption) {
  for (int k = 0; k < kCellCount; ++k) {
    const Cell cell = static_cast<Cell>(k);
    const Control& field = CountField(cell);
    const Control& label = Find(field.label);
    EXPECT_EQ(AccessibleName(field), kCellCaptions[cell]);
    EXPECT_EQ(Caption(label), kCellCaptions[cell]);
    EXPECT_EQ(label.top, field.top) << field.name;
    EXPECT_LT(label.left + label.width, field.left) << field.name;
  }
}

TEST(Form, FocusVisitsTheFieldsThenAlternatesButtonsAndResults) {
  std::string order;
  for (const Control* c : FocusOrder()) order += std::string(c->name) + ' ';
  EXPECT_EQ(order,
            "Text1 Text2 Text3 Text4 Text5 Text6 Text7 Text8 Command1 Text9 "
            "Command2 Text10 Text11 Text12 ");
  for (const Control& c : Controls()) {
    const bool takesFocus = c.kind == Kind::kTextBox || c.kind == Kind::kButton;
    EXPECT_EQ(c.focusOrder > 0, takesFocus) << c.name;
  }
}

TEST(Form, EveryControlLiesInsideTheClientArea) {
  for (const Control& c : Controls()) {
    EXPECT_GE(c.left, 0) << c.name;
    EXPECT_GE(c.top, 0) << c.name;
    EXPECT_LE(c.left + c.width, kWindow.clientWidth) << c.name;
    EXPECT_LE(c.top + c.height, kWindow.clientHeight) << c.name;
  }
}

}  // namespace
}  // namespace quindle::form
