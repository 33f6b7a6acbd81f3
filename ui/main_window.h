// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// Quindle's one window: eight count fields, Run and Quit, and the four
// result fields that show what the calculation reports.
#pragma once

#include <QWidget>
#include <array>

#include "calc/types.h"
#include "form/form.h"

class QLineEdit;

class MainWindow : public QWidget {
  Q_OBJECT

 public:
  explicit MainWindow(QWidget* parent = nullptr);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void onRunClicked();
  void onQuitClicked();

  // Twips (1/1440 inch) to pixels at the screen's logical resolution.
  int pixels(int twips) const;

  // The count field of each cell, indexed by quindle::Cell.
  std::array<QLineEdit*, quindle::kCellCount> countFields_{};
  // The result field of each figure, indexed by quindle::Figure.
  std::array<QLineEdit*, quindle::kFigureCount> figureFields_{};
};
