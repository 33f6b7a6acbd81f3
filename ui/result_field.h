// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// A result's box. A text too long for it is shown cut with an ellipsis at
// the end, so that no reader takes the visible digits for the whole figure;
// the text itself stays whole, for the tooltip, for copying and for the
// caret once the box has the focus.
#pragma once

#include <QLineEdit>

class ResultField : public QLineEdit {
  Q_OBJECT

 public:
  using QLineEdit::QLineEdit;

  // What the box draws when it does not have the focus.
  QString shownText() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QRect textRect() const;
};
