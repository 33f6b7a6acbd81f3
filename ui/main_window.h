// SPDX-FileCopyrightText: The Quindle developers
// SPDX-License-Identifier: MIT

// Quindle's one window: eight count fields, Run and Quit, and the four
// result fields that show what the calculation reports.
#pragma once

#include <QWidget>
#include <array>
#include <optional>

#include "calc/calculation.h"
#include "ui/form.h"

class QLineEdit;

class MainWindow : public QWidget, private quindle::ResultSink {
  Q_OBJECT

 public:
  explicit MainWindow(QWidget* parent = nullptr);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void onRunClicked();
  void onQuitClicked();

  void ReportTransmission(double T) override;
  void ReportConvergence(double convergence) override;
  void ReportDivergence(double I) override;
  void ReportR(double R) override;
  void showPendingConvergence();

  // Twips (1/1440 inch) to pixels at the screen's logical resolution.
  int pixels(int twips) const;

  QLineEdit* result(quindle::form::Holds holds) const;

  // The count field of each cell, indexed by quindle::Cell.
  std::array<QLineEdit*, quindle::kCellCount> countFields_{};
  // The result fields, indexed by what they hold (the slot of kCount unused).
  std::array<QLineEdit*, 5> resultFields_{};

  // A slow table reports hundreds of thousands of convergence values within
  // one click, and none can be seen before the run returns: only the last is
  // written into its field, at the end of the fitting.
  std::optional<double> pendingConvergence_;
  // Whether the run under way has shown its T(uig).
  bool showedTransmission_ = false;
};
